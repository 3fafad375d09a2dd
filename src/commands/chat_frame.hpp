// The frame shared by the command families: one request through the client,
// an optional mirror of the reply into the local store, and the offline answer taken only on
// a Network failure. Coroutines: the request is awaited, the store is used on the blocking pool.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/api/client.hpp"
#include "core/api/path.hpp"
#include "core/cache/local_store.hpp"
#include "dispatch/args.hpp"
#include "dispatch/dispatcher.hpp"
#include "error.hpp"

namespace korvallin::commands {

// The names every chat family's registrations use: `using namespace chat_family;`.
namespace chat_family {
using api::api_path;
using api::HttpMethod;
using dispatch::params;
using nlohmann::json;
namespace arg = dispatch::arg;
}  // namespace chat_family

// The token of a bare invite token or of a pasted invite link (its last path segment).
std::string normalize_invite_token(std::string_view text);
// A public chat name as typed, without blanks, leading "@" and the short-link prefix; a view into `text`.
std::string_view normalize_public_name(std::string_view text);

// An optional argument as a body value: JSON null when it is not given.
template <class T>
nlohmann::json or_null(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json();
}

// `path` followed by "?before=...&limit=..." holding only the parts that are given.
std::string paged_path(std::string path, const std::optional<std::string>& before,
                       const std::optional<std::uint32_t>& limit);

using api::del;
using api::get;
using api::with_body;
using api::without_body;

// Writes a successful reply into the store with the generation taken before the request.
using Mirror = std::function<Result<void>(cache::LocalStore&, cache::StoreGeneration, const nlohmann::json& reply)>;
// Builds the answer from the store after the request failed with `network_error`.
using OfflineAnswer = std::function<Result<Json>(const cache::LocalStore&, AppError network_error)>;

struct Exchange {
  Mirror mirror;            // none: nothing is stored
  OfflineAnswer offline;    // none: a Network failure is answered as it is
  bool offline_on_any_failure = false;  // the account-wide reads: any failed request, not only Network
};

using Answer = boost::asio::awaitable<Result<Json>>;

// One request: the reply answered unchanged, after `mirror` stored it on `pool` (a failed write
// is the answer, although the server acted); a Network failure goes to `offline` when there is one.
Answer exchange(api::ApiClient& api, cache::LocalStore& store, boost::asio::any_io_executor pool,
                api::ApiRequest request, Exchange how);
// Stores a reply, calling `on_locked` once the store is held for it (see LocalStore::store_chat_list).
using OrderedMirror = std::function<Result<void>(cache::LocalStore&, cache::StoreGeneration, const nlohmann::json& reply,
                                                 const std::function<void()>& on_locked)>;

// A big read the page waits on (the whole chat list): answered as soon as `mirror` holds the store, not
// when it has written, so whatever the page asks next still comes after the write. A failed write is
// logged, not answered: the answer is right either way, only the offline copy misses it. A Network
// failure goes to `offline`.
Answer exchange_storing_after(api::ApiClient& api, std::shared_ptr<cache::LocalStore> store,
                             boost::asio::any_io_executor pool, api::ApiRequest request, OrderedMirror mirror,
                             OfflineAnswer offline);
// One request whose reply is read and dropped: null.
Answer acknowledge(api::ApiClient& api, api::ApiRequest request);
// One request, the reply answered unchanged.
Answer relay(api::ApiClient& api, api::ApiRequest request);
// One request without a token, the reply answered unchanged.
Answer relay_public(api::ApiClient& api, api::ApiRequest request);

// Mirrors: the reply as one message, or each element of its "messages" array, with `status`
// (none: the record's own "send_status", else "sent"); the reply as one chat summary.
Mirror store_message(std::optional<std::string_view> status);
Mirror store_message_list(std::optional<std::string_view> status);
// The reply as one message of the chat's timeline, with its chat summary following: a new one (a send)
// becomes the chat's last message, a changed one (an edit, a vote, a reaction) replaces its copy there.
Mirror apply_message_reply(bool is_new, std::optional<std::string_view> status);
Mirror store_chat_summary();

}  // namespace korvallin::commands
