#include "shell/bridge_message.hpp"

#include <charconv>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/encoding/base64.hpp"
#include "shell/bridge_json.hpp"

namespace korvallin::shell {
namespace {

using nlohmann::json;

// The bridge writes the key and the call id first, so even a message that cannot be
// parsed is answered, and only when it carries the key.
std::optional<std::uint64_t> leading_id(std::string_view text, std::string_view key) {
  const std::string prefix = fmt::format("{{\"key\":\"{}\",\"id\":", key);
  if (!text.starts_with(prefix)) return std::nullopt;
  text.remove_prefix(prefix.size());
  std::uint64_t id = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc{} || end == text.data()) return std::nullopt;
  return id;
}

std::optional<std::uint64_t> message_id(const json& message) {
  const auto it = message.find("id");
  if (it == message.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

// Moves the arguments out: a megabyte of binary data is a million values.
std::expected<Payload, std::string> read_payload(json& message) {
  if (const auto raw = message.find("raw"); raw != message.end()) {
    if (!raw->is_string()) return std::unexpected("binary body must be a base64 string");
    auto bytes = encoding::base64_decode(raw->get_ref<const std::string&>());
    if (!bytes) return std::unexpected("binary body is not valid base64");
    return Payload{std::move(*bytes)};
  }
  const auto args = message.find("args");
  if (args == message.end() || args->is_null()) return Payload{json::object()};
  if (!args->is_object()) return std::unexpected("arguments must be an object");
  return Payload{std::move(*args)};
}

std::expected<BridgeMessage, BridgeRejection> read_invoke(json& message, std::uint64_t id) {
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty())
    return std::unexpected(BridgeRejection{id, "invalid bridge message: the command name must be a non-empty string"});
  const auto& name = cmd->get_ref<const std::string&>();
  if (name.size() > kMaxCommandNameBytes)
    return std::unexpected(BridgeRejection{id, "invalid bridge message: the command name is too long"});
  auto payload = read_payload(message);
  if (!payload) return std::unexpected(BridgeRejection{id, fmt::format("invalid bridge message: {}", payload.error())});
  return InvokeMessage{id, name, std::move(*payload)};
}

std::expected<BridgeMessage, BridgeRejection> read_message(json& message, std::string_view key) {
  if (!message.is_object()) return std::unexpected(BridgeRejection{std::nullopt, "bridge message is not an object"});
  const auto id = message_id(message);
  const auto sent_key = message.find("key");
  if (sent_key == message.end() || !sent_key->is_string() || sent_key->get_ref<const std::string&>() != key)
    return std::unexpected(BridgeRejection{std::nullopt, "bridge message without the bridge key"});
  const auto kind_member = message.find("kind");
  const std::string kind =
      kind_member != message.end() && kind_member->is_string() ? kind_member->get<std::string>() : std::string();
  if (kind == "invoke") {
    if (!id) return std::unexpected(BridgeRejection{std::nullopt, "invoke message without a numeric id"});
    return read_invoke(message, *id);
  }
  if (kind == "open") {
    const auto url = message.find("url");
    if (url == message.end() || !url->is_string())
      return std::unexpected(BridgeRejection{std::nullopt, "open message without a url"});
    return OpenLinkMessage{url->get<std::string>()};
  }
  if (kind == "resized") return ResizedMessage{};
  return std::unexpected(BridgeRejection{id, fmt::format("unknown bridge message kind \"{}\"", kind)});
}

}  // namespace

std::expected<BridgeMessage, BridgeRejection> parse_bridge_message(std::string_view text, std::string_view key) {
  if (text.size() > kMaxBridgeMessageBytes)
    return std::unexpected(BridgeRejection{
        leading_id(text, key),
        fmt::format("bridge message of {} bytes exceeds the limit of {} bytes", text.size(), kMaxBridgeMessageBytes)});
  auto message = read_bridge_json(text);
  if (!message) return std::unexpected(BridgeRejection{leading_id(text, key), "bridge message " + message.error()});
  return read_message(*message, key);
}

bool caller_allowed(const CallerFrame& caller, std::string_view app_origin) {
  return caller.top_frame && caller.page_world && caller.origin == app_origin;
}

}  // namespace korvallin::shell
