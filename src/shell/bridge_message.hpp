// Checks and reads the messages the page's bridge script sends to the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "shell/invocation.hpp"

namespace korvallin::shell {

// Larger messages are refused before parsing; the bridge refuses them in the page first.
inline constexpr std::size_t kMaxBridgeMessageBytes = 32 * 1024 * 1024;
inline constexpr std::size_t kMaxCommandNameBytes = 256;

struct InvokeMessage {
  std::uint64_t id = 0;
  std::string command;
  Payload payload;
};
// A link the page wants opened outside the app window.
struct OpenLinkMessage {
  std::string url;
};
// The window's inner size changed; the host re-applies the minimum size.
struct ResizedMessage {};

using BridgeMessage = std::variant<InvokeMessage, OpenLinkMessage, ResizedMessage>;

// Why a message was refused; `id` is set when the call can still be answered.
struct BridgeRejection {
  std::optional<std::uint64_t> id;
  std::string reason;
};

// Validates the text one bridge call carried: size, JSON shape, the per-launch key.
std::expected<BridgeMessage, BridgeRejection> parse_bridge_message(std::string_view text, std::string_view key);

// Where a call came from, as the engine reports it.
struct CallerFrame {
  std::string origin;
  bool top_frame = false;
  bool page_world = false;  // the page's own script world, not an extension's or an isolated one
};

// Only the top frame of the app origin, in its own script world, may call the host.
bool caller_allowed(const CallerFrame& caller, std::string_view app_origin);

}  // namespace korvallin::shell
