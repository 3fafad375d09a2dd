#include "core/call_engine/engine/call_engine.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "core/call_engine/engine/call_steps.hpp"

namespace korvallin::call_engine {
namespace {

namespace asio = boost::asio;

asio::awaitable<void> end_after_failure(std::shared_ptr<CallEngine> engine, std::string call_id, CallEngineError error) {
  auto guard = co_await engine->lock();
  co_await end_failed_call(*engine, call_id, error);
}

}  // namespace

CallEngine::CallEngine(CallEngineOptions options) : options_(std::move(options)) {
  state_.api_client = options_.api;
}

std::shared_ptr<CallEngine> CallEngine::create(CallEngineOptions options) {
  if (!options.media) options.media = no_media_stack();
  if (!options.clock) options.clock = unix_ms_now;
  return std::shared_ptr<CallEngine>(new CallEngine(std::move(options)));
}

MediaPeerOptions CallEngine::peer_options(const std::string& call_id, bool muted) {
  return MediaPeerOptions{
      .input_device_id = state_.chosen_input_device_id,
      .output_device_id = state_.chosen_output_device_id,
      .muted = muted,
      .api = options_.api,
      .on_media_failed =
          [weak = weak_from_this(), call_id](std::string reason) {
            if (auto engine = weak.lock()) engine->fail_call(call_id, CallEngineError::webrtc(std::move(reason)));
          },
  };
}

TrickleContext CallEngine::trickle_context() {
  return TrickleContext{
      .executor = options_.executor,
      .api = options_.api,
      .emit = options_.emit,
      .retry = options_.trickle_retry,
      .on_failed =
          [weak = weak_from_this()](std::string call_id, CallEngineError error) {
            if (auto engine = weak.lock()) engine->fail_call(std::move(call_id), std::move(error));
          },
  };
}

void CallEngine::fail_call(std::string call_id, CallEngineError error) {
  asio::co_spawn(options_.executor, end_after_failure(shared_from_this(), std::move(call_id), std::move(error)),
                 asio::detached);
}

}  // namespace korvallin::call_engine
