#include "commands/chat_frame.hpp"

#include <array>
#include <cstdio>
#include <memory>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/api/json_reply.hpp"
#include "core/async/blocking.hpp"
#include "core/api/path.hpp"

namespace korvallin::commands {
namespace {

using nlohmann::json;

// The UTF-8 forms of Unicode White_Space, so pasted text loses the blanks any keyboard makes.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

// Drops one blank from the front or the back; false when there is none.
bool drop_blank(std::string_view& text, bool front) {
  for (auto blank : kWhiteSpace) {
    if (front ? text.starts_with(blank) : text.ends_with(blank)) {
      front ? text.remove_prefix(blank.size()) : text.remove_suffix(blank.size());
      return true;
    }
  }
  return false;
}

std::string_view trim(std::string_view text) {
  while (drop_blank(text, true)) {
  }
  while (drop_blank(text, false)) {
  }
  return text;
}

std::string_view drop_leading(std::string_view text, char c) {
  while (text.starts_with(c)) text.remove_prefix(1);
  return text;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

constexpr std::string_view kPublicLinkPrefix = "tarnivelkos/";

}  // namespace

std::string normalize_invite_token(std::string_view text) {
  text = trim(text);
  while (text.ends_with('/')) text.remove_suffix(1);
  if (const auto slash = text.rfind('/'); slash != std::string_view::npos) text.remove_prefix(slash + 1);
  return std::string(trim(text));
}

std::string_view normalize_public_name(std::string_view text) {
  text = drop_leading(trim(text), '@');
  if (starts_with_ignoring_ascii_case(text, kPublicLinkPrefix)) text.remove_prefix(kPublicLinkPrefix.size());
  return trim(drop_leading(text, '@'));
}

std::string paged_path(std::string path, const std::optional<std::string>& before,
                       const std::optional<std::uint32_t>& limit) {
  char separator = '?';
  if (before) {
    path += separator;
    path += "before=" + api::form_encode(*before);
    separator = '&';
  }
  if (limit) {
    path += separator;
    path += "limit=" + std::to_string(*limit);
  }
  return path;
}

namespace {

// A failed request: the offline answer when there is one for this failure, else the failure.
Answer failed_exchange(const cache::LocalStore& store, const boost::asio::any_io_executor& pool, AppError failure,
                       const OfflineAnswer& offline, bool offline_on_any_failure) {
  const bool take_offline = offline && (offline_on_any_failure || failure.is<NetworkError>());
  if (!take_offline) co_return std::unexpected(std::move(failure));
  auto answer = [&] { return offline(store, std::move(failure)); };
  co_return co_await async::on_blocking_pool(pool, answer);
}

}  // namespace

Answer exchange(api::ApiClient& api, cache::LocalStore& store, boost::asio::any_io_executor pool,
                api::ApiRequest request, Exchange how) {
  const auto gen = store.generation();
  auto reply = co_await api.request(request);
  if (!reply) {
    co_return co_await failed_exchange(store, pool, std::move(reply.error()), how.offline, how.offline_on_any_failure);
  }
  if (how.mirror) {
    auto mirror = [&] { return how.mirror(store, gen, *reply); };
    auto stored = co_await async::on_blocking_pool(pool, mirror);
    if (!stored) co_return std::unexpected(stored.error());
  }
  co_return Json(std::move(*reply));
}

Answer exchange_storing_after(api::ApiClient& api, std::shared_ptr<cache::LocalStore> store,
                             boost::asio::any_io_executor pool, api::ApiRequest request, OrderedMirror mirror,
                             OfflineAnswer offline) {
  const auto gen = store->generation();
  auto reply = co_await api.request(request);
  if (!reply) co_return co_await failed_exchange(*store, pool, std::move(reply.error()), offline, false);
  // The store and the answer read the reply side by side; the answer waits only until the store is held.
  auto kept = std::make_shared<const json>(std::move(*reply));
  auto start_storing = [&](auto handler) {
    auto waiting = std::make_shared<decltype(handler)>(std::move(handler));
    boost::asio::post(pool, [store, gen, kept, mirror = std::move(mirror), waiting] {
      const std::function<void()> resume = [waiting] {
        auto executor = boost::asio::get_associated_executor(*waiting);
        boost::asio::post(executor, [waiting] { std::move (*waiting)(); });
      };
      if (auto stored = mirror(*store, gen, *kept, resume); !stored)
        std::fprintf(stderr, "korvallin: a reply was answered but not stored: %s\n", stored.error().display().c_str());
    });
  };
  co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(start_storing,
                                                                                    boost::asio::use_awaitable);
  co_return Json(*kept);
}

Answer acknowledge(api::ApiClient& api, api::ApiRequest request) {
  auto reply = co_await api.request(request);
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return Json();
}

Answer relay(api::ApiClient& api, api::ApiRequest request) {
  auto reply = co_await api.request(request);
  co_return api::as_answer(std::move(reply));
}

Answer relay_public(api::ApiClient& api, api::ApiRequest request) {
  auto reply = co_await api.request_public(request);
  co_return api::as_answer(std::move(reply));
}

Mirror store_message(std::optional<std::string_view> status) {
  return [status](cache::LocalStore& store, cache::StoreGeneration gen, const json& reply) {
    return store.upsert_message(gen, reply, status);
  };
}

Mirror store_message_list(std::optional<std::string_view> status) {
  return [status](cache::LocalStore& store, cache::StoreGeneration gen, const json& reply) -> Result<void> {
    if (!reply.is_object()) return {};
    const auto messages = reply.find("messages");
    if (messages == reply.end() || !messages->is_array()) return {};
    for (const auto& message : *messages) {
      if (auto stored = store.upsert_message(gen, message, status); !stored) return stored;
    }
    return {};
  };
}

Mirror apply_message_reply(bool is_new, std::optional<std::string_view> status) {
  return [is_new, status](cache::LocalStore& store, cache::StoreGeneration gen, const json& reply) {
    return store.apply_message(gen, reply, is_new, status);
  };
}

Mirror store_chat_summary() {
  return [](cache::LocalStore& store, cache::StoreGeneration gen, const json& reply) {
    return store.upsert_chat_summary(gen, reply);
  };
}

}  // namespace korvallin::commands
