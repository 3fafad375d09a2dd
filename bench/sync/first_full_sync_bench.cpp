// First full sync of the fake server's large account (1,000 chats, 20,000 messages) through the
// full_sync command of the real host: the request, the reply's parsing and the store's one transaction.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <latch>
#include <memory>
#include <string>

#include "cache/sync_account.hpp"
#include "dev_server.hpp"
#include "host/setup.hpp"

namespace {

using namespace korvallin;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr int kMessages = 20000;

// Runs one command to its answer; false when it failed or is unknown.
bool run(shell::CommandHandler& handler, const std::string& name, const json& args) {
  std::latch answered(1);
  bool ok = false;
  shell::Invocation inv(name, args, [&](bool success, std::string) {
    ok = success;
    answered.count_down();
  });
  if (!handler(inv)) return false;
  answered.wait();
  return ok;
}

// The large account on one fake server for the whole run.
testing::DevServer* large_account_server() {
  static const auto server = [] {
    auto s = testing::DevServer::start();
    if (s && !s->post("seed", {{"preset", "large"}}).contains("user_id")) s.reset();
    return s;
  }();
  return server.get();
}

// A host on `data_dir` signed in as the large account; empty on failure.
shell::CommandHandler signed_in_host(const fs::path& data_dir) {
  auto handler = host::setup_app({.data_dir = data_dir, .app = nullptr});
  if (!handler || !run(*handler, "login", {{"username", "bench"}, {"password", "bench12345"}})) return nullptr;
  return std::move(*handler);
}

void BM_FirstFullSync(benchmark::State& state) {
  auto* server = large_account_server();
  if (server == nullptr) {
    state.SkipWithError("fake server unavailable");
    return;
  }
  ::setenv("KORVALLIN_SERVER_URL", server->url().c_str(), 1);
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = cache::bench::fresh_dir();
    // The token key goes to this run's own config directory; no desktop keyring is asked.
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
    auto handler = signed_in_host(dir / "data");
    state.ResumeTiming();
    const bool synced = handler && run(handler, "full_sync", json::object());
    state.PauseTiming();
    handler = nullptr;
    fs::remove_all(dir);
    state.ResumeTiming();
    if (!synced) {
      state.SkipWithError("login or full_sync failed");
      break;
    }
  }
  state.counters["messages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kMessages, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FirstFullSync)
    ->Name("full_sync/large_account_first")->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
