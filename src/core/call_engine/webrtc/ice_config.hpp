// The ICE servers a call's peer connection uses: the service's list from GET "/app/webrtc", with
// one public STUN server when the list names none, and their forms for webrtcbin.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/api/client.hpp"
#include "core/call_engine/engine/call_error.hpp"

namespace korvallin::call_engine {

struct IceServerEntry {
  std::vector<std::string> urls;  // never empty
  std::string username;
  std::string credential;
  bool operator==(const IceServerEntry&) const = default;
};

struct PeerConfiguration {
  std::vector<IceServerEntry> ice_servers;
};

// The STUN server used when the service names none: KORVALLIN_STUN_FALLBACK_URL when set, else
// the build's choice.
std::string stun_fallback_url();

// "urls" as a list: a non-empty string alone, the strings of an array (empty ones too), else none.
std::vector<std::string> read_ice_urls(const nlohmann::json* urls);
// The reply's "ice_servers", elements without URLs skipped; the fallback when none is left.
PeerConfiguration peer_configuration_from(const nlohmann::json& reply);
// GET "/app/webrtc"; a failed request is a signaling error with the request's error text.
boost::asio::awaitable<CallResult<PeerConfiguration>> load_peer_configuration(api::ApiClient& api);

// webrtcbin takes one "stun://host:port" and any number of
// "turn(s)://user:credential@host:port?transport=..." (user and credential percent-encoded).
struct StackIceServers {
  std::optional<std::string> stun;
  std::vector<std::string> turn;
};
// A URL that is not a well-formed stun:, stuns:, turn: or turns: URL is a webrtc error.
CallResult<StackIceServers> stack_ice_servers(const PeerConfiguration& configuration);

}  // namespace korvallin::call_engine
