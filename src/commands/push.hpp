// Push-token registration for this device at the server.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/api/client.hpp"
#include "dispatch/dispatcher.hpp"
#include "error.hpp"

namespace korvallin::commands {

// POST "/devices/push" {token, platform, client_device_id ("" when none)}; the reply is dropped.
boost::asio::awaitable<Result<void>> post_push_registration(api::ApiClient& api, std::string token,
                                                            std::string platform,
                                                            std::optional<std::string> client_device_id);

void register_push(dispatch::Dispatcher& d, std::shared_ptr<api::ApiClient> api);

}  // namespace korvallin::commands
