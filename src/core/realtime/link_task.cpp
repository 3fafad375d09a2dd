#include "core/realtime/link_task.hpp"

#include <exception>
#include <functional>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/json/bounded_json.hpp"
#include "core/realtime/backoff.hpp"
#include "core/realtime/realtime_url.hpp"
#include "core/realtime/ws_connection.hpp"

namespace korvallin::realtime {
namespace {

namespace asio = boost::asio;
using Strand = WsConnection::Strand;

class LinkTask {
 public:
  LinkTask(Strand strand, std::shared_ptr<LinkState> state, LinkDeps deps, std::uint64_t own)
      : strand_(std::move(strand)),
        state_(std::move(state)),
        deps_(std::move(deps)),
        own_(own),
        backoff_(deps_.limits.first_pause, deps_.limits.max_pause) {}

  asio::awaitable<void> run() {
    while (current()) {
      const auto next = co_await attempt();
      if (next == Next::end) break;
      if (next == Next::pause && current()) co_await pause();
    }
    state_->release_slot(own_);
  }

 private:
  enum class Next { attempt, pause, end };

  bool current() const { return state_->is_current(own_); }

  // One connection attempt and, when it opens, the connection's whole life.
  asio::awaitable<Next> attempt() {
    // Read anew for every attempt, so a renewed token is used at once.
    const auto token = deps_.auth.access_token();
    if (token.empty()) co_return unauthenticated();
    const auto endpoint = parse_ws_endpoint(realtime_url(deps_.auth.base_url(), token));
    if (!endpoint) co_return failed();
    // Named locals, not temporaries, in co_await expressions: g++ 12 may destroy such temporaries twice.
    const std::function<bool()> may_write = [state = state_, own = own_] { return state->is_current(own); };
    const WsConnection::Limits limits{deps_.limits.connect, deps_.limits.silence, deps_.limits.max_frame_bytes};
    auto opened = co_await WsConnection::open(strand_, *endpoint, limits, may_write);
    switch (opened.end) {
      case WsConnection::OpenEnd::open: {
        auto serving = serve(std::move(opened.connection));
        co_return co_await std::move(serving);
      }
      case WsConnection::OpenEnd::unauthorized: {
        failed();
        auto renewing = after_refusal(token);
        co_return co_await std::move(renewing);
      }
      case WsConnection::OpenEnd::timed_out:
      case WsConnection::OpenEnd::failed:
        break;
    }
    co_return failed();
  }

  asio::awaitable<Next> serve(std::shared_ptr<WsConnection> connection) {
    // The slot is filled before "connected", so the page may send as soon as it hears it. The slot
    // takes it only while the task is current, checked under the lock a stop empties it under: a stop
    // landing at any point before ends the task here, silently, with the socket closed.
    const bool filled = state_->fill_slot(own_, connection, [this] { emit(kStatusEvent, "connected"); });
    if (!filled) {
      connection->close();
      co_return Next::end;
    }
    backoff_.reset();
    renewed_since_open_ = false;
    while (current()) {
      auto frame = co_await connection->next_frame();
      if (frame.kind == WsConnection::Frame::Kind::end) break;
      if (frame.kind == WsConnection::Frame::Kind::text && current()) forward(frame.text);
    }
    connection->close();
    if (state_->release_slot(own_)) emit(kStatusEvent, "disconnected");
    co_return Next::pause;
  }

  Next failed() {
    if (current()) emit(kStatusEvent, "disconnected");
    return Next::pause;
  }

  // The flag is cleared before the status goes out, so a start prompted by it is never lost.
  Next unauthenticated() {
    state_->retire(own_);
    emit(kStatusEvent, "unauthenticated");
    return Next::end;
  }

  // The server refused the handshake with 401: renew once and retry at once; when a renewed
  // token is refused again, the server is not going to take it soon, so back off as for any failure.
  asio::awaitable<Next> after_refusal(const std::string& refused) {
    auto renewed = co_await deps_.auth.renew(refused);
    if (!renewed) {
      // Only a refused refresh token ends the session; a server that cannot renew now is retried.
      if (renewed.error().is<UnauthenticatedError>()) co_return unauthenticated();
      co_return Next::pause;
    }
    if (renewed_since_open_) co_return Next::pause;
    renewed_since_open_ = true;
    co_return Next::attempt;
  }

  asio::awaitable<void> pause() {
    asio::steady_timer timer(strand_, backoff_.next());
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  }

  // Text that is not JSON, or nested too deep to pass on safely, is dropped; any other JSON
  // value is passed on as it is.
  void forward(const std::string& text) {
    auto value = parse_bounded_json(text);
    if (value) emit(kFrameEvent, *value);
  }

  void emit(std::string_view event, const nlohmann::json& payload) {
    try {
      deps_.emit(event, payload);
    } catch (const std::exception&) {
      // A failed emission is ignored; the link goes on.
    }
  }

  Strand strand_;
  std::shared_ptr<LinkState> state_;
  LinkDeps deps_;
  std::uint64_t own_;
  Backoff backoff_;
  bool renewed_since_open_ = false;
};

asio::awaitable<void> run_task(std::shared_ptr<LinkTask> task) { co_await task->run(); }

}  // namespace

void spawn_link_task(const asio::any_io_executor& executor, std::shared_ptr<LinkState> state, const LinkDeps& deps,
                     std::uint64_t own_generation) {
  auto strand = asio::make_strand(executor);
  auto task = std::make_shared<LinkTask>(strand, state, deps, own_generation);
  // A task that dies of an exception must not leave the link marked running for ever.
  asio::co_spawn(strand, run_task(std::move(task)), [state, own_generation](std::exception_ptr error) {
    if (error) state->retire(own_generation);
  });
}

}  // namespace korvallin::realtime
