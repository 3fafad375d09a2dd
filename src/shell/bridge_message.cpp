#include "shell/bridge_message.hpp"

#include <charconv>
#include <set>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/encoding/base64.hpp"

namespace korvallin::shell {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxBridgeDepth = 256;

// What the plain reader would let through: a member given twice (which of the two counts is
// then anybody's guess) and nesting deep enough to exhaust the stack of whoever walks the value.
class ShapeCheck : public nlohmann::json_sax<json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t& name) override {
    if (members_.back().insert(name).second) return true;
    problem_ = "repeats the member \"" + name + "\"";
    return false;
  }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    problem_ = "is not valid JSON";
    return false;
  }
  const std::string& problem() const { return problem_; }

 private:
  bool enter() {
    if (members_.size() >= kMaxBridgeDepth) {
      problem_ = "is nested too deeply";
      return false;
    }
    members_.emplace_back();  // an array's stays empty
    return true;
  }
  bool leave() {
    members_.pop_back();
    return true;
  }
  std::vector<std::set<std::string>> members_;
  std::string problem_;
};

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

std::expected<Payload, std::string> read_payload(const json& message) {
  if (const auto raw = message.find("raw"); raw != message.end()) {
    if (!raw->is_string()) return std::unexpected("binary body must be a base64 string");
    auto bytes = encoding::base64_decode(raw->get_ref<const std::string&>());
    if (!bytes) return std::unexpected("binary body is not valid base64");
    return Payload{std::move(*bytes)};
  }
  const auto args = message.find("args");
  if (args == message.end() || args->is_null()) return Payload{json::object()};
  if (!args->is_object()) return std::unexpected("arguments must be an object");
  return Payload{*args};
}

std::expected<BridgeMessage, BridgeRejection> read_invoke(const json& message, std::uint64_t id) {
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

std::expected<BridgeMessage, BridgeRejection> read_message(const json& message, std::string_view key) {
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
  ShapeCheck check;
  if (!json::sax_parse(text, &check, json::input_format_t::json, /*strict=*/true))
    return std::unexpected(BridgeRejection{leading_id(text, key), "bridge message " + check.problem()});
  const json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded())
    return std::unexpected(BridgeRejection{leading_id(text, key), "bridge message is not valid JSON"});
  return read_message(message, key);
}

bool caller_allowed(const CallerFrame& caller, std::string_view app_origin) {
  return caller.top_frame && caller.page_world && caller.origin == app_origin;
}

}  // namespace korvallin::shell
