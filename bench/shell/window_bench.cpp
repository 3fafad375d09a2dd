// The desktop window under Xvfb: IPC round trip, launch to the sign-in screen, memory of the process tree.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/chromium/browser_process.hpp"
#include "shell/desktop_harness.hpp"

namespace korvallin::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr int kLaunches = 5;
constexpr auto kDeadline = 60s;
constexpr std::string_view kPainted = "performance.getEntriesByName('first-paint').length > 0";
constexpr std::string_view kFirstPaintAt =
    "performance.timeOrigin + performance.getEntriesByName('first-paint')[0].startTime";

// A fresh home, data and runtime directory per launch, so every start is a first start.
class Sandbox {
 public:
  Sandbox() {
    static int counter = 0;
    root_ = fs::temp_directory_path() / ("kv-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    for (const char* d : {"home", "data", "config", "cache", "run"}) fs::create_directories(root_ / d);
    fs::permissions(root_ / "run", fs::perms::owner_all);
  }
  ~Sandbox() { fs::remove_all(root_); }
  std::map<std::string, std::string> env(const Xvfb& xvfb) const {
    return {{"HOME", (root_ / "home").string()},
            {"XDG_DATA_HOME", (root_ / "data").string()},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"XDG_CACHE_HOME", (root_ / "cache").string()},
            {"XDG_RUNTIME_DIR", (root_ / "run").string()},
            {"DISPLAY", xvfb.display()},
            {"KORVALLIN_SERVER_URL", "http://127.0.0.1:" + std::to_string(free_loopback_port())}};
  }
  fs::path profile() const { return root_ / "profile"; }

 private:
  fs::path root_;
};

double now_epoch_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

// When a launch counts as done: its page (by URL), when to look at it, and the moment to read.
struct Milestone {
  std::string url_prefix;
  std::string ready;   // connect once this is true
  std::string moment;  // wall-clock ms of the milestone, awaited in the page
};

const Milestone kBareFirstPaint{"data:", std::string(kPainted), std::string(kFirstPaintAt)};
// The QR code drawn and nothing busy: the user can sign in. Checked at every frame from the time
// the page can be reached.
const Milestone kSignInScreen{"https://app.korvallin.internal/", "true", R"(new Promise((resolve) => {
    const drawn = () => document.querySelector('[data-qr-content] svg') && !document.querySelector('[aria-busy="true"]');
    const check = () => (drawn() ? resolve(Date.now()) : requestAnimationFrame(check));
    check();
  }))"};

struct Launch {
  double milestone_ms = 0;
  double pss_mib = 0;
};

// Starts `argv`, waits for the milestone, and measures the time to it and the tree's memory then.
std::optional<Launch> measure_launch(const std::vector<std::string>& argv,
                                     const std::map<std::string, std::string>& env, std::uint16_t port,
                                     const Milestone& milestone) {
  const double started = now_epoch_ms();
  Child process(argv, env);
  auto page = connect_to_page(port, milestone.url_prefix, milestone.ready, kDeadline);
  if (!page) return std::nullopt;
  const auto at = page->evaluate(milestone.moment);
  if (!at.is_number()) return std::nullopt;
  return Launch{at.get<double>() - started, static_cast<double>(tree_pss_kib(process.pid())) / 1024.0};
}

// The fake server on a free loopback port, for the calls the sign-in screen makes.
class FakeServer {
 public:
  FakeServer() : output_(fs::temp_directory_path() / ("kv-bench-server-" + std::to_string(::getpid()))) {
    const int fd = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    process_ = Child({"/usr/bin/env", "node", KORVALLIN_SOURCE_DIR "/tools/devserver/server.js", "--port", "0"}, {}, fd);
    ::close(fd);
    for (int i = 0; i < 200 && url_.empty(); ++i) {
      std::this_thread::sleep_for(50ms);
      std::ifstream(output_) >> url_;
    }
  }
  ~FakeServer() { fs::remove(output_); }
  const std::string& url() const { return url_; }

 private:
  fs::path output_;
  Child process_;
  std::string url_;
};

// The app to its interactive sign-in screen against Chromium alone, in app mode with the app's
// own flags on a one-line page, launched in turns so both see the same machine load.
void BM_LaunchToSignInAgainstBareChromium(benchmark::State& state) {
  const auto xvfb = Xvfb::start();
  if (!xvfb) return state.SkipWithError("needs Xvfb");
  const FakeServer server;
  if (server.url().empty()) return state.SkipWithError("the fake server did not start");
  std::vector<double> app_ms, app_pss, bare_ms, bare_pss;
  for (auto _ : state) {
    for (int i = 0; i < kLaunches; ++i) {
      const Sandbox bare_box;
      const auto bare_port = free_loopback_port();
      auto args = shell::chromium::browser_arguments({.profile_dir = bare_box.profile(),
                                                      .width = 1180,
                                                      .height = 760,
                                                      .disable_gpu = true,
                                                      .debugging_port = bare_port});
      std::erase(args, std::string("--remote-debugging-pipe"));
      for (auto& arg : args) {
        if (arg.starts_with("--app=")) arg = "--app=data:text/html,<title>bare</title><p>hello</p>";
      }
      args.insert(args.begin(), shell::chromium::chromium_executable().string());
      const auto bare = measure_launch(args, bare_box.env(*xvfb), bare_port, kBareFirstPaint);

      const Sandbox app_box;
      auto env = app_box.env(*xvfb);
      env["KORVALLIN_SERVER_URL"] = server.url();
      const auto app_port = free_loopback_port();
      const auto app = measure_launch({KORVALLIN_EXECUTABLE, "--test-devtools-port", std::to_string(app_port)}, env,
                                      app_port, kSignInScreen);
      if (!bare || !app) return state.SkipWithError("a window never reached its milestone");
      bare_ms.push_back(bare->milestone_ms);
      bare_pss.push_back(bare->pss_mib);
      app_ms.push_back(app->milestone_ms);
      app_pss.push_back(app->pss_mib);
    }
  }
  state.counters["app_sign_in_ms_median"] = median(app_ms);
  state.counters["bare_first_paint_ms_median"] = median(bare_ms);
  state.counters["time_ratio"] = median(app_ms) / median(bare_ms);
  state.counters["app_pss_mib_median"] = median(app_pss);
  state.counters["bare_pss_mib_median"] = median(bare_pss);
}

// Page -> host -> page for the inline command app_version, timed in the page.
void BM_InlineCommandRoundTrip(benchmark::State& state) {
  const auto xvfb = Xvfb::start();
  if (!xvfb) return state.SkipWithError("needs Xvfb");
  const Sandbox sandbox;
  auto env = sandbox.env(*xvfb);
  const auto port = free_loopback_port();
  Child app({KORVALLIN_EXECUTABLE, "--test-devtools-port", std::to_string(port)}, env);
  auto page = connect_to_page(port, "https://app.korvallin.internal/", "typeof window.__KORVALLIN_IPC__ === 'object'",
                              kDeadline);
  if (!page) return state.SkipWithError("the app window never showed its page");
  json figures;
  for (auto _ : state) {
    figures = page->evaluate(R"((async () => {
      const ipc = window.__KORVALLIN_IPC__;
      for (let i = 0; i < 100; i++) await ipc.invoke('app_version');
      const times = [];
      const start = performance.now();
      for (let i = 0; i < 1000; i++) {
        const t = performance.now();
        await ipc.invoke('app_version');
        times.push(performance.now() - t);
      }
      const total = performance.now() - start;
      times.sort((a, b) => a - b);
      return [times[499], times[989], total / 1000];
    })())");
  }
  if (!figures.is_array() || figures.size() != 3) return state.SkipWithError("the page could not time its calls");
  state.counters["median_ms"] = figures[0].get<double>();
  state.counters["p99_ms"] = figures[1].get<double>();
  state.counters["mean_ms"] = figures[2].get<double>();
}

BENCHMARK(BM_InlineCommandRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchToSignInAgainstBareChromium)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvallin::testing
