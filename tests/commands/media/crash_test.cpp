// The headless runner killed with SIGKILL while a media file is still arriving: no cache file is
// left, and the next start downloads it whole.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "command_host.hpp"
#include "shell/desktop_harness.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class MediaCrashTest : public CommandHostTest {};

TEST_F(MediaCrashTest, AKilledDownloadLeavesNoCacheFile) {
  login();
  std::vector<std::uint8_t> bytes(200000, 0x5A);
  const std::string url = ok("upload_file", {{"bytes", bytes}, {"filename", "slow.ogg"}})["url"];
  const auto path = url.substr(server().url().size());
  // 1 KB every 10 ms: the body takes about two seconds.
  server().post("fail", {{"path", path}, {"mode", "slow"}, {"chunk_bytes", 1000}, {"interval_ms", 10}});
  server().control(api::HttpMethod::del, "requests");

  handler_ = nullptr;
  const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  Child child({KORVALLIN_CLI, "--data-dir", data_dir().string(), "media_local_path", json{{"url", path}}.dump()}, {},
              quiet);
  ::close(quiet);
  ASSERT_TRUE(child.started());
  while (server().requests("/uploads").empty()) {
    ASSERT_FALSE(child.wait(0ms)) << "the runner ended before the download began";
    std::this_thread::sleep_for(5ms);
  }
  std::this_thread::sleep_for(300ms);
  ::kill(child.pid(), SIGKILL);
  ASSERT_EQ(child.wait(30s), 128 + SIGKILL) << "the runner ended before it was killed";

  // At most the dead download's part, which no answer ever names and the next download of the file sweeps.
  const auto cache = data_dir() / "media_cache";
  for (const auto& entry : fs::directory_iterator(cache)) {
    EXPECT_TRUE(entry.path().filename().string().ends_with(".part")) << entry.path();
  }

  restart();
  const std::string cached = ok("media_local_path", {{"url", path}});
  EXPECT_EQ(fs::file_size(cached), bytes.size());
  EXPECT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), 1);
}

// Parts of other files a killed download left (the runner above sweeps only the part of the file it
// downloads again) go at the next start; a part of a process still running stays.
TEST_F(MediaCrashTest, TheNextStartSweepsThePartsOfDeadDownloads) {
  const auto cache = data_dir() / "media_cache";
  // Above the largest process id Linux hands out, so no process has it.
  const fs::path dead = cache / ".0123456789abcdef.png.4194305-1.part";
  // This process's id, but no download of it holds the name: an earlier process that had the id.
  const fs::path earlier = cache / fmt::format(".0123456789abcdef.png.{}-999999.part", ::getpid());
  const fs::path running = cache / fmt::format(".0123456789abcdef.png.{}-1.part", ::getppid());
  const fs::path other = cache / "0123456789abcdef.png";
  for (const auto& file : {dead, earlier, running, other}) std::ofstream(file) << "bytes";

  restart();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while ((fs::exists(dead) || fs::exists(earlier)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(earlier));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(other));
}

}  // namespace
}  // namespace korvallin::testing
