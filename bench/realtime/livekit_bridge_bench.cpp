// The bridged signalling sockets: binary data from the page's JSON byte array, read from the text
// the page's bridge sends, through livekit_ws_send to a loopback echo server and back as a Base64
// "message" event.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/realtime/livekit_fixture.hpp"
#include "dispatch/args.hpp"
#include "shell/bridge_message.hpp"

namespace korvallin::realtime::testing {
namespace {

constexpr std::string_view kBridgeKey = "bench";

// The text the page's bridge sends for a livekit_ws_send of `bytes` bytes.
std::string send_message(std::uint32_t id, std::size_t bytes) {
  std::vector<int> data(bytes);
  for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<int>(i % 256);
  return R"({"key":")" + std::string(kBridgeKey) + R"(","id":1,"kind":"invoke","cmd":"livekit_ws_send","args":)" +
         json({{"id", id}, {"data", data}}).dump() + "}";
}

json read_arguments(const std::string& message) {
  auto read = shell::parse_bridge_message(message, kBridgeKey);
  if (!read) return nullptr;
  return std::move(std::get<json>(std::get<shell::InvokeMessage>(*read).payload));
}

// One send read from its text, then the echo's event; the round trip's seconds.
double round_trip(BridgeHost& host, std::uint32_t id, const std::string& message) {
  host.clear_events();
  const auto start = std::chrono::steady_clock::now();
  const auto answer = host.call("livekit_ws_send", read_arguments(message));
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
  const auto message = send_message(id, bytes);
  std::vector<double> seconds;
  for (auto _ : state) {
    const auto took = round_trip(host, id, message);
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

// For reading the above: the share of the page's message text alone (read, then taken as bytes).
void BM_OneMegabyteArgumentsParsed(benchmark::State& state) {
  const auto message = send_message(1, 1024 * 1024);
  for (auto _ : state) {
    auto data = dispatch::convert<dispatch::Bytes>(read_arguments(message).at("data"));
    benchmark::DoNotOptimize(data);
  }
}
BENCHMARK(BM_OneMegabyteArgumentsParsed)->Unit(benchmark::kMillisecond)->Iterations(20);

// Aim: a 1 KB echo under 1 ms median.
void BM_OneKilobyteEcho(benchmark::State& state) { run(state, 1024); }
BENCHMARK(BM_OneKilobyteEcho)->Unit(benchmark::kMicrosecond)->Iterations(500)->UseRealTime();

}  // namespace
}  // namespace korvallin::realtime::testing
