// A bridge message is taken only as the bridge writes it: with the launch's key, a call with its
// id and a command name within its limit. Written again as the bridge would, a taken message
// reads back the same; a refusal names a call id only when the message carried the key and that id.
#include <charconv>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/encoding/base64.hpp"
#include "fuzz_check.hpp"
#include "shell/bridge_message.hpp"

namespace {

using namespace korvallin::shell;
using korvallin::fuzz::require;
using nlohmann::json;

constexpr std::string_view kKey = "q7Hc2xVb9mK4tZ0w";

// The message as the page's bridge script writes it.
std::string written(const BridgeMessage& message) {
  if (const auto* invoke = std::get_if<InvokeMessage>(&message)) {
    json out = {{"key", kKey}, {"id", invoke->id}, {"kind", "invoke"}, {"cmd", invoke->command}};
    if (const auto* bytes = std::get_if<Bytes>(&invoke->payload))
      out["raw"] = korvallin::encoding::base64_encode(*bytes);
    else
      out["args"] = std::get<json>(invoke->payload);
    return out.dump();
  }
  if (const auto* open = std::get_if<OpenLinkMessage>(&message)) {
    return json{{"key", kKey}, {"kind", "open"}, {"url", open->url}}.dump();
  }
  return json{{"key", kKey}, {"kind", "resized"}}.dump();
}

// The id after the key, as the bridge writes them first; none when the text does not start so.
std::optional<std::uint64_t> leading_id(std::string_view text) {
  const std::string prefix = "{\"key\":\"" + std::string(kKey) + "\",\"id\":";
  if (!text.starts_with(prefix)) return std::nullopt;
  std::uint64_t id = 0;
  const char* digits = text.data() + prefix.size();
  const auto [end, ec] = std::from_chars(digits, text.data() + text.size(), id);
  if (ec != std::errc{} || end == digits) return std::nullopt;
  return id;
}

bool same(const BridgeMessage& a, const BridgeMessage& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<InvokeMessage>(&a)) {
    const auto& y = std::get<InvokeMessage>(b);
    return x->id == y.id && x->command == y.command && x->payload == y.payload;
  }
  if (const auto* x = std::get_if<OpenLinkMessage>(&a)) return x->url == std::get<OpenLinkMessage>(b).url;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = korvallin::fuzz::as_text(data, size);
  const auto message = parse_bridge_message(text, kKey);
  const auto plain = json::parse(text, nullptr, false);
  const bool keyed = plain.is_object() && plain.value("key", json()) == kKey;
  if (!message) {
    if (const auto id = message.error().id) {
      // Text that is no JSON is answered by the key and the id the bridge writes first.
      const bool leading = leading_id(text) == id;
      require(leading || (keyed && plain.value("id", json()) == *id),
              "a refusal names a call id only with the key, and its id");
    }
    return 0;
  }
  require(keyed, "a message is taken only with the key");
  if (const auto* invoke = std::get_if<InvokeMessage>(&*message)) {
    require(plain.value("id", json()) == invoke->id && plain.value("kind", json()) == "invoke",
            "a call is an invoke message of its id");
    require(!invoke->command.empty() && invoke->command.size() <= kMaxCommandNameBytes, "a command name within limits");
  }
  // A payload holding text that is not UTF-8 cannot be written again as JSON.
  std::string again;
  try {
    again = written(*message);
  } catch (const json::type_error&) {
    return 0;
  }
  const auto reread = parse_bridge_message(again, kKey);
  require(reread.has_value() && same(*message, *reread), "written again, a message reads back the same");
  return 0;
}
