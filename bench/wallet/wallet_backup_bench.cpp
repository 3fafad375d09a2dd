// Aims: an upload (one Argon2id) under 150 ms, a restore (two) under 300 ms, and an inline
// command within 1 ms of its idle latency while uploads run on the wallet's own pool. The host's
// real setup against the fake server on loopback.
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include <benchmark/benchmark.h>

#include "dev_server.hpp"
#include "host/setup.hpp"

namespace korvallin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kPhrase = "pass artist pottery enable foil fatigue pencil crystal produce grace hill gadget";
constexpr std::string_view kPassword = "bench backup code";

class Host {
 public:
  Host() {
    std::string pattern = (fs::temp_directory_path() / "korvallin-backup-bench-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus").string()).c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    server_ = testing::DevServer::start();
    if (!server_) return;
    ::setenv("KORVALLIN_SERVER_URL", server_->url().c_str(), 1);
    const json user = {{"username", "bench_user"}, {"password", "bench-secret"}};
    server_->seed_users(json::array({user}));
    handler_ = host::setup_app({.data_dir = dir_ / "data", .app = nullptr}).value();
    ready_ = call("login", user).first && call("wallet_restore", {{"mode", "standard"}, {"mnemonic", kPhrase}}).first;
  }
  ~Host() {
    handler_ = nullptr;
    server_.reset();
    fs::remove_all(dir_);
  }

  bool ready() const { return ready_; }

  std::pair<bool, std::string> call(const std::string& name, const json& args = json::object()) {
    auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    shell::Invocation inv(name, args, [promise](bool ok, std::string text) { promise->set_value({ok, std::move(text)}); });
    auto answer = promise->get_future();
    handler_(inv);
    return answer.get();
  }

 private:
  fs::path dir_;
  std::unique_ptr<testing::DevServer> server_;
  shell::CommandHandler handler_;
  bool ready_ = false;
};

Host& host() {
  static Host instance;
  return instance;
}

void BM_BackupUpload(benchmark::State& state) {
  Host& h = host();
  if (!h.ready()) return state.SkipWithError("no fake server or wallet");
  for (auto _ : state) {
    if (!h.call("wallet_backup_upload", {{"password", kPassword}}).first) state.SkipWithError("upload failed");
  }
}
BENCHMARK(BM_BackupUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each round: the wallet leaves the device (not timed), then comes back from the server.
void BM_BackupRestore(benchmark::State& state) {
  Host& h = host();
  if (!h.ready() || !h.call("wallet_backup_upload", {{"password", kPassword}}).first) {
    return state.SkipWithError("no backup to restore");
  }
  for (auto _ : state) {
    state.PauseTiming();
    h.call("wallet_acknowledge_transfer");
    state.ResumeTiming();
    if (!h.call("wallet_backup_restore", {{"password", kPassword}}).first) state.SkipWithError("restore failed");
  }
}
BENCHMARK(BM_BackupRestore)->Unit(benchmark::kMillisecond)->UseRealTime();

void inline_latency(benchmark::State& state, int uploads) {
  Host& h = host();
  if (!h.ready()) return state.SkipWithError("no fake server or wallet");
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (int i = 0; i < uploads; ++i) {
    busy.emplace_back([&] {
      while (!stop) h.call("wallet_backup_upload", {{"password", kPassword}});
    });
  }
  if (uploads > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (auto _ : state) benchmark::DoNotOptimize(h.call("is_authenticated"));
  stop = true;
  for (auto& t : busy) t.join();
}

void BM_InlineCommandIdle(benchmark::State& state) { inline_latency(state, 0); }
void BM_InlineCommandWhileTwoUploadsRun(benchmark::State& state) { inline_latency(state, 2); }
BENCHMARK(BM_InlineCommandIdle)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_InlineCommandWhileTwoUploadsRun)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace korvallin
