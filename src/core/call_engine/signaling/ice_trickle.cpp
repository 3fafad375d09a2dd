#include "core/call_engine/signaling/ice_trickle.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/call_engine/signaling/send_signal.hpp"
#include "core/call_engine/signaling/signal_payload.hpp"

namespace korvallin::call_engine {
namespace {

namespace asio = boost::asio;

constexpr std::string_view kStage = "engine.ice_trickle";

// One candidate, with the retries; the last failure when every attempt failed.
asio::awaitable<CallResult<void>> send_candidate(const TrickleContext& context, const std::string& target,
                                                 const std::string& call_id, const Json& candidate,
                                                 const TrickleTask& task) {
  auto pause = context.retry.first_pause;
  CallResult<void> sent;
  for (int attempt = 1; attempt <= context.retry.attempts && !task.aborted(); ++attempt) {
    sent = co_await send_signal(*context.api, target, call_id, "ice", ice_signal_payload(candidate));
    if (sent) co_return sent;
    emit_call_trace_pairs(context.emit, kStage, "send failed",
                          {{"call_id", call_id}, {"attempt", attempt}, {"error", sent.error().display()}});
    if (attempt == context.retry.attempts) break;
    asio::steady_timer timer(co_await asio::this_coro::executor, pause);
    co_await timer.async_wait(asio::use_awaitable);
    pause *= 2;
  }
  co_return sent;
}

asio::awaitable<void> run_ice_trickle(TrickleContext context, CandidateReader reader, std::shared_ptr<TrickleTask> task,
                                      std::string target, std::string call_id) {
  while (!task->aborted()) {
    auto candidate = co_await reader.queue().next();
    if (!candidate || task->aborted()) co_return;
    auto sent = co_await send_candidate(context, target, call_id, *candidate, *task);
    if (!sent && !task->aborted()) {
      if (context.on_failed) context.on_failed(call_id, sent.error());
      co_return;
    }
  }
}

}  // namespace

void start_ice_trickle(MediaPeer& peer, const TrickleContext& context, std::string target_user_id, std::string call_id) {
  if (peer.trickle_task || !peer.local_candidates) return;
  auto reader = std::move(*peer.local_candidates);
  peer.local_candidates.reset();
  // The handle shares the queue so an abort wakes a trickle that waits for a candidate.
  auto task = std::make_shared<TrickleTask>(peer.candidate_queue());
  peer.trickle_task = task;
  asio::co_spawn(context.executor,
                 run_ice_trickle(context, std::move(reader), std::move(task), std::move(target_user_id), std::move(call_id)),
                 asio::detached);
}

}  // namespace korvallin::call_engine
