// The bridged signalling sockets: binary data from the page's JSON byte array through
// livekit_ws_send to a loopback echo server and back as a Base64 "message" event.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/realtime/livekit_fixture.hpp"

namespace korvallin::realtime::testing {
namespace {

// The page's argument text for `bytes` bytes, as the host receives it.
std::string send_arguments(std::uint32_t id, std::size_t bytes) {
  std::vector<int> data(bytes);
  for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<int>(i % 256);
  return json({{"id", id}, {"data", data}}).dump();
}

// One send parsed from its text, then the echo's event; the round trip's seconds.
double round_trip(BridgeHost& host, std::uint32_t id, const std::string& arguments) {
  host.clear_events();
  const auto start = std::chrono::steady_clock::now();
  const auto answer = host.call("livekit_ws_send", json::parse(arguments));
  if (!answer.ok || !host.wait_events(id, 1)) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void run(benchmark::State& state, std::size_t bytes) {
  ScriptedWsServer server;
  BridgeHost host;
  const auto id = host.connect(server.url("/bench"));
  if (!server.started() || !host.wait_events(id, 1)) {
    state.SkipWithError("the scripted server did not open a socket");
    return;
  }
  const auto arguments = send_arguments(id, bytes);
  std::vector<double> seconds;
  for (auto _ : state) {
    const auto took = round_trip(host, id, arguments);
    if (took < 0) {
      state.SkipWithError("no echo");
      return;
    }
    seconds.push_back(took);
  }
  std::ranges::sort(seconds);
  state.counters["median_ms"] = seconds[seconds.size() / 2] * 1e3;
  state.counters["MB_per_s"] = static_cast<double>(bytes) / 1e6 / seconds[seconds.size() / 2];
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  host.close(id);
  host.wait_closed(id);
}

// Aim: at least 20 MB/s for 1 MB messages, JSON byte arrays included.
void BM_OneMegabyteThroughTheBridge(benchmark::State& state) { run(state, 1024 * 1024); }
BENCHMARK(BM_OneMegabyteThroughTheBridge)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

// For reading the above: the share of the page's argument text alone (parsed, then read as bytes).
void BM_OneMegabyteArgumentsParsed(benchmark::State& state) {
  const auto arguments = send_arguments(1, 1024 * 1024);
  for (auto _ : state) {
    auto data = json::parse(arguments).at("data").get<std::vector<std::uint8_t>>();
    benchmark::DoNotOptimize(data);
  }
}
BENCHMARK(BM_OneMegabyteArgumentsParsed)->Unit(benchmark::kMillisecond)->Iterations(20);

// Aim: a 1 KB echo under 1 ms median.
void BM_OneKilobyteEcho(benchmark::State& state) { run(state, 1024); }
BENCHMARK(BM_OneKilobyteEcho)->Unit(benchmark::kMicrosecond)->Iterations(500)->UseRealTime();

}  // namespace
}  // namespace korvallin::realtime::testing
