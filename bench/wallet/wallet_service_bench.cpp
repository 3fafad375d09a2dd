// Aims: unlock under 150 ms with a peak of Argon2id's 19 MiB and little more; an inline command
// within 1 ms of its idle latency while four unlocks run on the wallet's own pool.
#include <stdlib.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <benchmark/benchmark.h>

#include "core/encoding/base64.hpp"
#include "core/secure/token_store.hpp"
#include "core/wallet/service/wallet_lifecycle.hpp"
#include "host/setup.hpp"

namespace korvallin {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// A private home: its own key file, no keyring, no server.
fs::path bench_home() {
  static const fs::path home = [] {
    std::string pattern = (fs::temp_directory_path() / "korvallin-wallet-bench-XXXXXX").string();
    fs::path dir = ::mkdtemp(pattern.data());
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("KORVALLIN_SERVER_URL", "http://127.0.0.1:9", 1);
    return dir;
  }();
  return home;
}

double peak_rss_mib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_CoreUnlock(benchmark::State& state) {
  WalletService::Options options;
  options.protection.key_file = bench_home() / "core.key";
  WalletService service(bench_home() / "core-wallet", options);
  static const double before = peak_rss_mib();  // before the first Argon2id of the process
  if (auto restored = wallet::restore(service, "bench", wallet::WalletMode::kStandard, kPhrase);
      !restored && restored.error().kind() != WalletError::Kind::kAlreadyExists) {
    state.SkipWithError(restored.error().display().c_str());
    return;
  }
  service.lock_all();
  for (auto _ : state) {
    if (!wallet::unlock(service, "bench")) state.SkipWithError("unlock failed");
  }
  state.counters["peak_rss_MiB"] = peak_rss_mib();
  state.counters["peak_growth_MiB"] = peak_rss_mib() - before;
}
BENCHMARK(BM_CoreUnlock)->Unit(benchmark::kMillisecond)->UseRealTime();

// The host's real setup on a data directory with a stored session and a wallet.
class Host {
 public:
  Host() {
    const fs::path data = bench_home() / "host-data";
    const auto part = [](std::string_view json) { return encoding::base64_encode(json, encoding::kBase64Url); };
    const std::string token = part(R"({"alg":"none"})") + "." + part(R"({"sub":"bench"})") + ".sig";
    if (auto store = open_token_store(data)) (void)(*store)->save_tokens({token, "refresh"});
    handler_ = host::setup_app({.data_dir = data, .app = nullptr}).value();
    if (!call("wallet_status").contains("true")) call(R"(wallet_restore)", {{"mode", "standard"}, {"mnemonic", kPhrase}});
  }

  std::string call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    auto promise = std::make_shared<std::promise<std::string>>();
    shell::Invocation inv(name, args, [promise](bool, std::string text) { promise->set_value(std::move(text)); });
    auto answer = promise->get_future();
    handler_(inv);
    return answer.get();
  }

 private:
  shell::CommandHandler handler_;
};

Host& host() {
  static Host instance;
  return instance;
}

void inline_latency(benchmark::State& state, int unlocks) {
  Host& h = host();
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (int i = 0; i < unlocks; ++i) {
    busy.emplace_back([&] {
      while (!stop) h.call("wallet_unlock");
    });
  }
  if (unlocks > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (auto _ : state) benchmark::DoNotOptimize(h.call("is_authenticated"));
  stop = true;
  for (auto& t : busy) t.join();
}

void BM_InlineCommandIdle(benchmark::State& state) { inline_latency(state, 0); }
void BM_InlineCommandWhileFourUnlocksRun(benchmark::State& state) { inline_latency(state, 4); }
BENCHMARK(BM_InlineCommandIdle)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_InlineCommandWhileFourUnlocksRun)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_HostUnlockCommand(benchmark::State& state) {
  Host& h = host();
  for (auto _ : state) benchmark::DoNotOptimize(h.call("wallet_unlock"));
}
BENCHMARK(BM_HostUnlockCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvallin
