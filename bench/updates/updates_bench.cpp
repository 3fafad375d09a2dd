// Aims: a 200 MB installer downloaded through the host's real setup from the fake server on
// loopback at well over 100 MB/s with the peak memory growing by a few MiB (the file streams to
// disk), and its signature verified in under 0.5 s.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

#include <benchmark/benchmark.h>

#include "core/updates/installer_signature.hpp"
#include "dev_server.hpp"
#include "host/setup.hpp"

namespace korvallin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::uint64_t kInstallerBytes = 200'000'000;

double peak_rss_mib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A private home for the run (key file, updates folder), removed at exit.
struct BenchDir {
  BenchDir() {
    std::string pattern = (fs::temp_directory_path() / "korvallin-updates-bench-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
    ::setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (path / "cache").c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (path / "no-bus").string()).c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  ~BenchDir() { fs::remove_all(path); }
  fs::path path;
};

const fs::path& bench_dir() {
  static const BenchDir dir;
  return dir.path;
}

struct Online {
  Online() {
    server = testing::DevServer::start();
    if (!server) return;
    ::setenv("KORVALLIN_SERVER_URL", server->url().c_str(), 1);
    handler = host::setup_app({.data_dir = bench_dir() / "data", .app = nullptr}).value();
    offered = server->post("installer", {{"version", "9.9.9"}, {"size", kInstallerBytes}});
  }
  ~Online() {
    handler = nullptr;
    server.reset();
  }

  std::pair<bool, json> call(const std::string& name, const json& args) {
    auto promise = std::make_shared<std::promise<std::pair<bool, json>>>();
    shell::Invocation inv(name, args, [promise](bool ok, std::string text) {
      promise->set_value({ok, json::parse(text)});
    });
    auto answer = promise->get_future();
    handler(inv);
    return answer.get();
  }

  std::unique_ptr<testing::DevServer> server;
  shell::CommandHandler handler;
  json offered;
};

void BM_DownloadInstaller(benchmark::State& state) {
  Online online;
  if (!online.server) return state.SkipWithError("no fake server");
  const double before = peak_rss_mib();
  for (auto _ : state) {
    auto [ok, answer] = online.call("download_update", {{"url", online.offered["path"]},
                                                        {"expectedSize", kInstallerBytes},
                                                        {"packageVersion", "9.9.9"}});
    if (!ok) return state.SkipWithError(answer.dump().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInstallerBytes));
  state.counters["peak_rss_MiB"] = peak_rss_mib();
  state.counters["peak_growth_MiB"] = peak_rss_mib() - before;
}
BENCHMARK(BM_DownloadInstaller)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A 200 MB file signed once; each round verifies it from a fresh descriptor (the page cache warm).
void BM_VerifyInstaller(benchmark::State& state) {
  const fs::path file = bench_dir() / "signed.run";
  const auto seed = updates::new_signing_seed();
  {
    std::ofstream out(file, std::ios::binary);
    const std::string block(1 << 20, '\x2a');
    for (std::uint64_t at = 0; at < kInstallerBytes; at += block.size()) {
      out.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), kInstallerBytes - at)));
    }
  }
  if (!updates::sign_versioned_installer(file, seed, "99.0.0")) return state.SkipWithError("cannot sign");
  const auto key = updates::public_key_of(seed);
  for (auto _ : state) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const auto verified = updates::verify_installer(fd, key);
    ::close(fd);
    if (!verified) return state.SkipWithError(verified.error().display().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInstallerBytes));
  fs::remove(file);
}
BENCHMARK(BM_VerifyInstaller)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace korvallin
