// Files on the server: uploads (as one byte array, or staged in base64 chunks for files the
// bridge cannot carry in one message) and upload files fetched into the media cache, answered as
// bytes or as the cache file's path.
#pragma once

#include <memory>

#include "core/api/client.hpp"
#include "core/cache/local_store.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

void register_media(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api,
                    std::shared_ptr<cache::LocalStore> store);

}  // namespace korvallin::commands
