#include "core/call_engine/webrtc/gst_handoff.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace korvallin::call_engine {
namespace {

namespace asio = boost::asio;

struct Waiter {
  std::move_only_function<void(PromiseOutcome)> handler;
  asio::any_io_executor executor;

  void resume(PromiseOutcome outcome) {
    if (!handler) return;
    asio::post(executor, [h = std::move(handler), o = std::move(outcome)]() mutable { h(std::move(o)); });
    handler = nullptr;
  }
};

void on_change(GstPromise* promise, gpointer data) {
  PromiseOutcome outcome;
  outcome.replied = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED;
  if (const GstStructure* reply = outcome.replied ? gst_promise_get_reply(promise) : nullptr) {
    outcome.reply.reset(gst_structure_copy(reply));
  }
  static_cast<Waiter*>(data)->resume(std::move(outcome));
}

// A promise dropped without an answer still resumes its waiter.
void on_drop(gpointer data) {
  auto* waiter = static_cast<Waiter*>(data);
  waiter->resume(PromiseOutcome{});
  delete waiter;
}

}  // namespace

std::optional<std::string> PromiseOutcome::error() const {
  if (!reply || !gst_structure_has_field(reply.get(), "error")) return std::nullopt;
  GError* e = nullptr;
  gst_structure_get(reply.get(), "error", G_TYPE_ERROR, &e, nullptr);
  std::string text = e && e->message ? e->message : "unknown error";
  if (e) g_error_free(e);
  return text;
}

asio::awaitable<PromiseOutcome> await_promise(std::function<void(GstPromise*)> emit) {
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(PromiseOutcome)>(
      [emit = std::move(emit)](auto handler) {
        auto executor = asio::get_associated_executor(handler);
        auto* waiter = new Waiter{[h = std::move(handler)](PromiseOutcome o) mutable { std::move(h)(std::move(o)); },
                                  std::move(executor)};
        GstPromise* promise = gst_promise_new_with_change_func(&on_change, waiter, &on_drop);
        emit(promise);
        gst_promise_unref(promise);
      },
      asio::use_awaitable);
}

}  // namespace korvallin::call_engine
