// The desktop window under Xvfb: IPC round trip, launch to first paint, memory of the process tree.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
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

struct Launch {
  double first_paint_ms = 0;
  double pss_mib = 0;
};

// Starts `argv`, waits for the first paint of the page at `url_prefix`, and measures it.
std::optional<Launch> measure_launch(const std::vector<std::string>& argv,
                                     const std::map<std::string, std::string>& env, std::uint16_t port,
                                     const std::string& url_prefix) {
  const double started = now_epoch_ms();
  Child process(argv, env);
  auto page = connect_to_page(port, url_prefix, std::string(kPainted), kDeadline);
  if (!page) return std::nullopt;
  const auto painted = page->evaluate(std::string(kFirstPaintAt));
  if (!painted.is_number()) return std::nullopt;
  return Launch{painted.get<double>() - started, static_cast<double>(tree_pss_kib(process.pid())) / 1024.0};
}

struct Program {
  std::vector<std::string> argv;
  std::map<std::string, std::string> env;
  std::string url_prefix;  // of the page whose first paint counts
};

// Launches a program kLaunches times, each in a fresh sandbox, and reports the medians.
template <class MakeProgram>
void measure_launches(benchmark::State& state, MakeProgram make_program) {
  const auto xvfb = Xvfb::start();
  if (!xvfb) return state.SkipWithError("needs Xvfb");
  std::vector<double> paint;
  std::vector<double> pss;
  for (auto _ : state) {
    for (int i = 0; i < kLaunches; ++i) {
      const Sandbox sandbox;
      const auto port = free_loopback_port();
      const Program program = make_program(sandbox, sandbox.env(*xvfb), port);
      const auto launch = measure_launch(program.argv, program.env, port, program.url_prefix);
      if (!launch) return state.SkipWithError("the window never painted");
      paint.push_back(launch->first_paint_ms);
      pss.push_back(launch->pss_mib);
    }
  }
  state.counters["first_paint_ms_median"] = median(paint);
  state.counters["first_paint_ms_min"] = *std::ranges::min_element(paint);
  state.counters["pss_mib_median"] = median(pss);
}

void BM_AppLaunchToFirstPaint(benchmark::State& state) {
  measure_launches(state, [](const Sandbox&, std::map<std::string, std::string> env, std::uint16_t port) {
    return Program{{KORVALLIN_EXECUTABLE, "--test-devtools-port", std::to_string(port)}, std::move(env),
                   "https://app.korvallin.internal/"};
  });
}

// Chromium alone with the app's own flags, in app mode on a trivial page: the floor for the app.
void BM_BareChromiumLaunchToFirstPaint(benchmark::State& state) {
  measure_launches(state, [](const Sandbox& sandbox, std::map<std::string, std::string> env, std::uint16_t port) {
    auto args = shell::chromium::browser_arguments(
        {.profile_dir = sandbox.profile(), .width = 1180, .height = 760, .disable_gpu = true, .debugging_port = port});
    std::erase(args, std::string("--remote-debugging-pipe"));
    for (auto& arg : args) {
      if (arg.starts_with("--app=")) arg = "--app=data:text/html,<title>bare</title><p>hello</p>";
    }
    args.insert(args.begin(), shell::chromium::chromium_executable().string());
    return Program{std::move(args), std::move(env), "data:"};
  });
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
BENCHMARK(BM_AppLaunchToFirstPaint)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareChromiumLaunchToFirstPaint)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvallin::testing
