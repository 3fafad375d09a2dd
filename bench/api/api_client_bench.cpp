// Requests per second of a small authenticated GET through ApiClient against the fake server
// on loopback; the "connections" counter is the number of TCP connections the server saw.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "core/api/client.hpp"
#include "dev_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace korvallin;

const api::ApiRequest kStatus{.method = api::HttpMethod::get, .path = "/auth/totp/status", .body = {}};

// One server, data directory and signed-in client for every run.
struct Bench {
  fs::path dir;
  std::unique_ptr<testing::DevServer> server;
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
    client = api::new_api_client(server->url(), *store);
    auto reply = client->request_public({.method = api::HttpMethod::post, .path = "/auth/login", .body = user});
    if (!reply || !client->set_tokens(api::tokens_in_reply(*reply))) client.reset();
  }
  ~Bench() {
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
    auto reply = b.client->request(kStatus);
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

}  // namespace
