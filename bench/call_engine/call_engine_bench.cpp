// The host call engine: a call from start to both sides "active" through the fake server with
// scripted media peers (aim: under 50 ms), and one "ice" signal for a call nobody knows, with
// the process's memory after 100,000 of them (aim: under 50 µs each, flat once the queue is capped).
#include <benchmark/benchmark.h>

#include <fstream>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "core/call_engine/engine/signal_dispatch.hpp"
#include "core/secure/secure_fixture.hpp"
#include "dev_server.hpp"
#include "engine_side.hpp"

namespace {

using namespace korvallin;
using namespace korvallin::call_engine;
using nlohmann::json;
namespace fixture = korvallin::call_engine::testing;

double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// True once the side's last "call_session" shows `state` ("none": null).
bool session_is(fixture::EngineSide& side, const std::string& state) {
  return side.wait([&state](const fixture::EngineSide& s) {
    const auto events = s.events();
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->first != "call_session") continue;
      return state == "none" ? it->second.is_null() : it->second.is_object() && it->second.at("state") == state;
    }
    return false;
  });
}

void BM_StartToBothActive(benchmark::State& state) {
  auto server = korvallin::testing::DevServer::start();
  if (!server) {
    state.SkipWithError("cannot start the fake server");
    return;
  }
  const auto users = server->seed_users(json::array({{{"username", "ann"}, {"password", "ann-secret"}},
                                                     {{"username", "ben"}, {"password", "ben-secret"}}}))
                         .at("users");
  korvallin::testing::TempDir dir;
  korvallin::testing::NoKeyringEnv no_keyring(dir.path());
  korvallin::testing::ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "config").string());
  const auto make = [&](const char* name) {
    return std::make_unique<fixture::EngineSide>(fixture::SideOptions{
        .server_url = server->url(),
        .tokens = open_token_store(dir.path() / name).value_or(nullptr),
        .username_of = [&users](const std::string& id) { return users.at("ann") == id ? "ann" : "ben"; },
        .media = nullptr,
        .audio = nullptr,
    });
  };
  auto ann = make("ann");
  auto ben = make("ben");
  if (!ann->sign_in({{"username", "ann"}, {"password", "ann-secret"}}) ||
      !ben->sign_in({{"username", "ben"}, {"password", "ben-secret"}})) {
    state.SkipWithError("cannot sign in");
    return;
  }
  for (auto _ : state) {
    ann->call("call_engine_start_outgoing", {{"peerId", users.at("ben")}, {"peerUsername", "ben"}});
    session_is(*ben, "incoming");
    ben->call("call_engine_accept");
    if (!session_is(*ann, "active")) state.SkipWithError("the caller never became active");
    state.PauseTiming();
    ann->call("call_engine_hangup");
    session_is(*ben, "none");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToBothActive)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_IceForAnUnknownCall(benchmark::State& state) {
  boost::asio::io_context ioc;
  auto engine = CallEngine::create({.executor = ioc.get_executor(), .api = nullptr, .media = nullptr, .audio = nullptr, .emit = {}});
  std::uint64_t n = 0;
  auto payload = *read_signal_payload(Json{{"call_id", "x"}, {"from_user_id", "u"},
                                           {"candidate", {{"candidate", "candidate:1 1 udp 1 10.0.0.1 5000 typ host"}}}});
  const double before = resident_mib();
  for (auto _ : state) {
    payload.call_id = "call-" + std::to_string(n++);
    auto done = boost::asio::co_spawn(ioc, dispatch_signal(*engine, "call.ice", payload, std::nullopt), boost::asio::use_future);
    ioc.restart();
    ioc.run();
    benchmark::DoNotOptimize(done.get());
  }
  state.counters["rss_growth_mib"] = resident_mib() - before;
  state.counters["queued_keys"] = static_cast<double>(engine->state().queued_candidates.keys());
}
BENCHMARK(BM_IceForAnUnknownCall)->Unit(benchmark::kMicrosecond)->Iterations(100'000);

}  // namespace
