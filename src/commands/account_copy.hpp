// The account-wide records the host keeps a copy of ("profile", "settings", "contacts"): a reply
// is stored before it is answered, and a read whose request fails for any reason answers the
// stored copy exactly as stored, or the request's error when there is none.
#pragma once

#include <string>

#include "commands/chat_frame.hpp"

namespace korvallin::commands {

// The reply under key-value `key`; with `as_user` also into the users table (after the key-value
// write, which must succeed first).
Mirror store_account_copy(std::string key, bool as_user = false);

// One read of the account-wide record kept under `key`.
Answer account_read(api::ApiClient& api, cache::LocalStore& store, boost::asio::any_io_executor pool,
                    api::ApiRequest request, std::string key, bool as_user = false);

}  // namespace korvallin::commands
