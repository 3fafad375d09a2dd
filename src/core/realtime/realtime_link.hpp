// The realtime link: one WebSocket to the server's "/api/v1/ws", its events and statuses
// handed to the page ("ws_event", "ws_status"), reconnects with back-off.
// Thread rules: start(), stop() and send() may be called from any thread and never wait
// for the network; the link's own work runs on the executor it was given.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "error.hpp"

namespace korvallin::realtime {

// What the link needs of the session; each is called anew for every connection attempt.
struct RealtimeAuth {
  std::function<std::string()> base_url;
  std::function<std::string()> access_token;  // empty when signed out
  // The renewal of the refused token, shared with the REST client's renewals of the same pair.
  std::function<boost::asio::awaitable<Result<void>>(const std::string& refused_token)> renew;
};

// The page's events of the link: each server frame's JSON, and the status ("connected", "disconnected",
// "unauthenticated").
inline constexpr std::string_view kFrameEvent = "ws_event";
inline constexpr std::string_view kStatusEvent = "ws_status";

// Sends one event to the page; called from the link's executor.
using EventSink = std::function<void(std::string_view event, const nlohmann::json& payload)>;

struct RealtimeLimits {
  std::chrono::milliseconds connect = std::chrono::seconds(12);  // one whole attempt
  std::chrono::milliseconds silence = std::chrono::seconds(80);  // without any frame
  std::chrono::milliseconds first_pause = std::chrono::seconds(1);
  std::chrono::milliseconds max_pause = std::chrono::seconds(30);
  std::size_t max_frame_bytes = std::size_t{4} << 20;  // a longer frame ends the connection
};

struct RealtimeOptions {
  boost::asio::any_io_executor executor;
  RealtimeAuth auth;
  EventSink emit;
  RealtimeLimits limits = {};
};

class RealtimeLink {
 public:
  explicit RealtimeLink(RealtimeOptions options);
  ~RealtimeLink();
  RealtimeLink(const RealtimeLink&) = delete;
  RealtimeLink& operator=(const RealtimeLink&) = delete;

  // Starts a connection task unless one runs; returns at once.
  void start();
  // Marks the link stopped and closes its socket at once (a close frame, then the connection).
  void stop();
  // Queues {"payload", "type"} as one text frame; Other "websocket not connected" without a socket.
  Result<void> send(std::string_view event_type, const nlohmann::json& payload);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvallin::realtime
