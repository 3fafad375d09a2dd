// One party of a call for tests and benchmarks: a signed-in client, a realtime link whose "call."
// events go to this side's own call_engine_handle_signal (as a driver of the engine would), the
// engine with scripted peers on its own dispatcher and loop, and every event the engine sent.
// Thread rules: the methods may be called from the test's thread while the side's loop runs.
#pragma once

#include <atomic>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/call_engine/engine/call_engine.hpp"
#include "core/realtime/realtime_link.hpp"
#include "core/secure/token_store.hpp"
#include "dispatch/dispatcher.hpp"
#include "scripted_peer.hpp"
#include "test_loop.hpp"

namespace korvallin::call_engine::testing {

struct Reply {
  bool ok = false;
  nlohmann::json value;
};

struct SideOptions {
  std::string server_url;
  std::shared_ptr<TokenStore> tokens;
  // The user name a driver would show for a sender id.
  std::function<std::string(const std::string& user_id)> username_of;
  TrickleRetry trickle_retry = {.attempts = 2, .first_pause = std::chrono::milliseconds(20)};
  std::function<std::int64_t()> clock = unix_ms_now;
  // Real media in place of the scripted peers, and the devices the commands list.
  std::shared_ptr<MediaPeerFactory> media;
  std::shared_ptr<AudioFacility> audio;
};

class EngineSide {
 public:
  explicit EngineSide(SideOptions options);
  ~EngineSide();
  EngineSide(const EngineSide&) = delete;
  EngineSide& operator=(const EngineSide&) = delete;

  // Signs in by password and connects the realtime link; false when either fails.
  bool sign_in(const nlohmann::json& credentials);

  // Invokes a command and waits for its answer.
  Reply call(const std::string& name, const nlohmann::json& args = nlohmann::json::object());
  // Invokes a command; `done` (if any) gets the answer on the side's loop.
  void invoke(const std::string& name, const nlohmann::json& args, std::function<void(Reply)> done = {});

  // The engine's events so far, in order: (name, payload).
  std::vector<std::pair<std::string, Json>> events() const;
  std::vector<Json> traces() const;  // the "call_engine_log" payloads
  // The answered "call_engine_handle_signal" invocations: their event type and reply.
  std::vector<std::pair<std::string, Reply>> handled() const;
  // True once `done` holds for the events (checked after each event); false after `limit`.
  bool wait(const std::function<bool(const EngineSide&)>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // The current session's state text, or "none".
  std::string session_state();

  const std::string& user_id() const { return user_id_; }
  // Whether the side's desktop has its one monitor (it has from the start).
  void set_monitor(bool present) { monitor_->store(present); }
  ScriptedPeers& peers() { return *peers_; }
  CallEngine& engine() { return *engine_; }
  api::ApiClient& api() { return *api_; }
  const std::shared_ptr<api::ApiClient>& api_handle() const { return api_; }
  korvallin::testing::TestLoop& loop() { return loop_; }
  dispatch::Dispatcher& dispatcher() { return *dispatcher_; }

 private:
  void record(std::string_view name, const Json& payload);
  void on_link_event(std::string_view name, const nlohmann::json& payload);

  SideOptions options_;
  std::shared_ptr<std::atomic<bool>> monitor_ = std::make_shared<std::atomic<bool>>(true);
  // Declared before the loop: handlers still running while it stops record here.
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::vector<std::pair<std::string, Json>> events_;     // guarded by mu_
  std::vector<std::pair<std::string, Reply>> handled_;   // guarded by mu_
  bool connected_ = false;                               // guarded by mu_
  std::uint64_t changes_ = 0;                            // guarded by mu_; counts every change above
  korvallin::testing::TestLoop loop_{1};  // one thread: signals reach the engine in arrival order
  std::shared_ptr<api::ApiClient> api_;
  std::shared_ptr<ScriptedPeers> peers_ = std::make_shared<ScriptedPeers>();
  std::shared_ptr<CallEngine> engine_;
  std::unique_ptr<dispatch::Dispatcher> dispatcher_;
  std::unique_ptr<realtime::RealtimeLink> link_;
  std::string user_id_;
};

}  // namespace korvallin::call_engine::testing
