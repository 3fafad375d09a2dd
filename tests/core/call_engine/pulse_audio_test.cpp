// The PulseAudio facility against sound servers that stop answering: the device listing runs under
// the call engine's lock, so each wait ends after 2 s with the platform's error.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/call_engine/platform/pulse_audio_facility.hpp"

extern char** environ;

namespace korvallin::call_engine::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kNoAnswer = "PulseAudio: the sound server did not answer within 2 s";

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "pulse-test-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

// PULSE_SERVER for one test.
struct ServerAddress {
  explicit ServerAddress(const fs::path& socket) { ::setenv("PULSE_SERVER", ("unix:" + socket.string()).c_str(), 1); }
  ~ServerAddress() { ::unsetenv("PULSE_SERVER"); }
};

// Lists the devices and says how long that took.
std::pair<AudioResult<std::vector<AudioDevice>>, std::chrono::milliseconds> timed_listing(AudioFacility& facility) {
  const auto started = std::chrono::steady_clock::now();
  auto devices = facility.devices();
  return {std::move(devices), std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)};
}

TEST(PulseAudioFacilityTest, AServerThatTakesTheConnectionButNeverAnswersIsAnErrorAfter2s) {
  TempDir dir;
  const fs::path socket_path = dir.path / "silent";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ServerAddress server(socket_path);

  auto [devices, took] = timed_listing(*pulse_audio_facility());
  ASSERT_FALSE(devices.has_value());
  EXPECT_EQ(devices.error(), kNoAnswer);
  EXPECT_GE(took, 1900ms);
  EXPECT_LT(took, 4s);
  ::close(listener);
}

// A PulseAudio daemon of its own with one null sink, stopped and woken by signals.
class PulseDaemon {
 public:
  explicit PulseDaemon(const fs::path& dir) : socket_(dir / "native") {
    const fs::path config = dir / "default.pa";
    std::ofstream(config) << "load-module module-native-protocol-unix socket=" << socket_.string() << " auth-anonymous=1\n"
                          << "load-module module-null-sink sink_name=speaker\n";
    const std::string home = "HOME=" + dir.string();
    const std::string runtime = "XDG_RUNTIME_DIR=" + dir.string();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(home.c_str()));
    env.push_back(const_cast<char*>(runtime.c_str()));
    env.push_back(nullptr);
    const std::string file = config.string();
    std::vector<const char*> args = {"pulseaudio", "-n", "-F", file.c_str(), "--daemonize=no", "--exit-idle-time=-1",
                                     "--disable-shm=yes", "--use-pid-file=no", nullptr};
    if (::posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, const_cast<char* const*>(args.data()), env.data()) != 0) pid_ = 0;
  }
  ~PulseDaemon() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool running() const { return pid_ > 0; }
  const fs::path& socket() const { return socket_; }
  void pause() { ::kill(pid_, SIGSTOP); }
  void resume() { ::kill(pid_, SIGCONT); }

 private:
  fs::path socket_;
  pid_t pid_ = 0;
};

TEST(PulseAudioFacilityTest, AServerThatStopsAnsweringMidCallEndsTheListingAfter2sAndServesAgainOnceBack) {
  TempDir dir;
  PulseDaemon daemon(dir.path);
  if (!daemon.running()) GTEST_SKIP() << "pulseaudio is not installed";
  ServerAddress server(daemon.socket());
  auto facility = pulse_audio_facility();
  AudioResult<std::vector<AudioDevice>> devices = std::unexpected(std::string("not listed"));
  for (int i = 0; i < 200 && !devices; ++i, std::this_thread::sleep_for(100ms)) devices = facility->devices();
  ASSERT_TRUE(devices.has_value()) << devices.error();

  daemon.pause();
  auto [stalled, took] = timed_listing(*facility);
  ASSERT_FALSE(stalled.has_value());
  EXPECT_EQ(stalled.error(), kNoAnswer);
  EXPECT_GE(took, 1900ms);
  EXPECT_LT(took, 4s);

  daemon.resume();
  EXPECT_TRUE(facility->devices().has_value());
}

}  // namespace
}  // namespace korvallin::call_engine::testing
