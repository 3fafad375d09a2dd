// How long the page waits for open_url: the answer must not wait for the link opener, which
// here takes a second before it ends.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "commands/mobile.hpp"

namespace korvallin {
namespace {

// An "xdg-open" first on PATH that stays a second, as a browser hand-off may; the folder is removed
// when the benchmark ends (the running openers need the program no more).
std::filesystem::path put_slow_opener_on_path() {
  const auto dir = std::filesystem::temp_directory_path() / ("korvallin-open-url-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "xdg-open") << "#!/bin/sh\nexec sleep 1\n";
  ::chmod((dir / "xdg-open").c_str(), 0755);
  const char* path = std::getenv("PATH");
  ::setenv("PATH", (dir.string() + ":" + (path ? path : "")).c_str(), 1);
  return dir;
}

void BM_OpenUrlAnswer(benchmark::State& state) {
  const auto opener_dir = put_slow_opener_on_path();
  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  std::thread runner([&io] { io.run(); });
  dispatch::Dispatcher d(io.get_executor());
  commands::register_mobile(d);
  for (auto _ : state) {
    std::promise<bool> answered;
    shell::Invocation inv("open_url", nlohmann::json{{"url", "https://example.org/page"}},
                          [&answered](bool ok, std::string) { answered.set_value(ok); });
    d.dispatch(inv);
    if (!answered.get_future().get()) state.SkipWithError("open_url failed");
  }
  work.reset();
  runner.join();
  std::filesystem::remove_all(opener_dir);
}
// Few iterations: every one leaves an opener running for a second.
BENCHMARK(BM_OpenUrlAnswer)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvallin
