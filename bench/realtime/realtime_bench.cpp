// Events per second from the fake server's socket through the link to an emit sink.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "core/api/http_transport.hpp"
#include "core/realtime/realtime_link.hpp"
#include "dev_server.hpp"
#include "test_loop.hpp"

namespace korvallin::realtime {
namespace {

using nlohmann::json;

// Counts "ws_event"s and lets the benchmark wait for a number of them.
class CountingSink {
 public:
  void record(std::string_view event) {
    if (event != "ws_event") return;
    std::lock_guard lock(mu_);
    ++events_;
    changed_.notify_all();
  }
  bool wait_for(std::uint64_t count) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return events_ >= count; });
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::uint64_t events_ = 0;  // guarded by mu_
};

std::string access_token_for(const std::string& base_url, const korvallin::testing::DevServer& server) {
  const json user = {{"username", "bench_rt"}, {"password", "secret12345"}};
  server.seed_users(json::array({user}));
  korvallin::testing::TestLoop loop{1};
  api::HttpTransport http{loop.executor(), api::HttpSettings{}};
  const api::HttpRequest request{.method = api::HttpMethod::post, .url = base_url + "/api/v1/auth/login",
                                 .bearer_token = {}, .platform_header = true, .json_body = user.dump(), .file = {}};
  auto reply = loop.run(http.send(request));
  if (!reply) return {};
  return json::parse(reply->body, nullptr, false)["tokens"].value("access_token", "");
}

boost::asio::awaitable<Result<void>> renewed() { co_return Result<void>{}; }

// One push of `batch` frames per iteration; the iteration ends when the sink has them all.
void BM_ServerEventsToSink(benchmark::State& state) {
  auto server = korvallin::testing::DevServer::start();
  if (!server) {
    state.SkipWithError("cannot start tools/devserver");
    return;
  }
  const auto token = access_token_for(server->url(), *server);
  boost::asio::io_context ioc;
  auto work = boost::asio::make_work_guard(ioc);
  std::jthread runner([&ioc] { ioc.run(); });
  CountingSink sink;
  std::atomic<bool> connected{false};
  std::optional<RealtimeLink> link;
  link.emplace(RealtimeOptions{
      .executor = ioc.get_executor(),
      .auth = {.base_url = [&] { return server->url(); },
               .access_token = [&] { return token; },
               .renew = [](const std::string&) { return renewed(); }},
      .emit = [&](std::string_view event, const json& payload) {
        if (event == "ws_status" && payload == "connected") connected = true;
        sink.record(event);
      }});
  link->start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!connected && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  if (!connected) {
    state.SkipWithError("the link did not connect");
    return;
  }

  const auto batch = state.range(0);
  const json frame = {{"type", "message.new"},
                      {"payload", {{"id", "m-1"}, {"chat_id", "c-1"}, {"text", "a message of ordinary length"}}},
                      {"count", batch}};
  std::uint64_t expected = 0;
  for (auto _ : state) {
    server->post("ws/push", frame);
    expected += static_cast<std::uint64_t>(batch);
    if (!sink.wait_for(expected)) state.SkipWithError("events did not arrive");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(expected));
  link.reset();
  work.reset();
  ioc.stop();
}
BENCHMARK(BM_ServerEventsToSink)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvallin::realtime
