// Requests per second of a small authenticated GET through ApiClient against the fake server
// on loopback, one at a time and 1,000 at once; "connections" is the number of TCP connections
// the server saw, "threads" the threads of this process while the requests were in flight.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "core/api/client.hpp"
#include "dev_server.hpp"
#include "test_loop.hpp"

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <future>

namespace {

namespace fs = std::filesystem;
using namespace korvallin;

const api::ApiRequest kStatus{.method = api::HttpMethod::get, .path = "/auth/totp/status", .body = {}};

// One server, data directory and signed-in client for every run.
struct Bench {
  fs::path dir;
  std::unique_ptr<testing::DevServer> server;
  testing::TestLoop loop{2};
  std::shared_ptr<api::ApiClient> client;

  Bench() {
    std::string pattern = (fs::temp_directory_path() / "korvallin-api-bench-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    // Keys go to the bench's own config directory, never to a desktop keyring.
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
    server = testing::DevServer::start();
    if (!server) return;
    const nlohmann::json user = {{"username", "bench_user"}, {"password", "bench-secret"}};
    server->seed_users(nlohmann::json::array({user}));
    auto store = open_token_store(dir / "data");
    if (!store) return;
    client = api::new_api_client(loop.executor(), server->url(), *store);
    auto reply = loop.run(client->request_public({.method = api::HttpMethod::post, .path = "/auth/login", .body = user}));
    if (!reply || !client->set_tokens(api::tokens_in_reply(*reply))) client.reset();
  }
  ~Bench() {
    client.reset();
    server.reset();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

Bench& bench() {
  static Bench instance;
  return instance;
}

std::size_t connections_seen(const testing::DevServer& server) {
  std::set<int> connections;
  for (const auto& entry : server.requests("/api/v1/auth/totp/status")) {
    connections.insert(entry["connection"].get<int>());
  }
  return connections.size();
}

void BM_AuthenticatedGet(benchmark::State& state) {
  auto& b = bench();
  if (!b.client) {
    state.SkipWithError("fake server or sign-in unavailable");
    return;
  }
  if (state.thread_index() == 0) b.server->control(api::HttpMethod::del, "requests");
  for (auto _ : state) {
    auto reply = b.loop.run(b.client->request(kStatus));
    if (!reply) {
      state.SkipWithError(reply.error().display().c_str());
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
  state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  if (state.thread_index() == 0) {
    state.counters["connections"] = static_cast<double>(connections_seen(*b.server));
  }
}
BENCHMARK(BM_AuthenticatedGet)->UseRealTime();
BENCHMARK(BM_AuthenticatedGet)->Threads(4)->UseRealTime();

std::size_t process_threads() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Every request of a batch is in flight at once on the loop's two threads.
void BM_ConcurrentGets(benchmark::State& state) {
  auto& b = bench();
  if (!b.client) {
    state.SkipWithError("fake server or sign-in unavailable");
    return;
  }
  const auto batch = static_cast<std::size_t>(state.range(0));
  std::size_t most_threads = 0;
  std::size_t failures = 0;
  for (auto _ : state) {
    std::atomic<std::size_t> left{batch};
    std::atomic<std::size_t> failed{0};
    std::promise<void> all_done;
    for (std::size_t i = 0; i < batch; ++i) {
      boost::asio::co_spawn(b.loop.executor(), b.client->request(kStatus), [&](std::exception_ptr, Result<nlohmann::json> r) {
        if (!r) ++failed;
        if (--left == 0) all_done.set_value();
      });
    }
    most_threads = std::max(most_threads, process_threads());
    all_done.get_future().wait();
    failures += failed;
  }
  state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations() * batch),
                                                    benchmark::Counter::kIsRate);
  state.counters["threads"] = static_cast<double>(most_threads);
  state.counters["failed"] = static_cast<double>(failures);
}
BENCHMARK(BM_ConcurrentGets)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
