// Calls with real media (webrtcbin, Opus, the fake sound card), inside a network namespace of
// their own with coturn as STUN and TURN:
//   start to both sides "active" (aim: under 1 s);
//   mouth to ear: a tone switched on at one microphone until the other speaker plays it (aim: under 150 ms);
//   the audio thread's CPU per call (aim: under 3 % of a core);
//   the playback queue over a 10-minute call whose speaker clock drifts 0.1 % (aim: within the 200 ms cap).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/call_engine/media/audio/audio_pipeline.hpp"
#include "core/call_engine/media/audio/sample_convert.hpp"
#include "core/call_engine/platform/fake_audio_facility.hpp"
#include "core/call_engine/webrtc/gst_media_peer.hpp"
#include "core/secure/secure_fixture.hpp"
#include "dev_server.hpp"
#include "engine_side.hpp"

namespace {

using namespace korvallin;
using namespace korvallin::call_engine;
using namespace std::chrono_literals;
using nlohmann::json;
namespace fixture = korvallin::call_engine::testing;

constexpr const char* kAddress = "10.77.0.1";
constexpr const char* kSecret = "bench-turn-secret";

extern "C" char** environ;

// coturn on the namespace's address for as long as the object lives.
class Coturn {
 public:
  Coturn() {
    std::vector<std::string> args = {"turnserver", "-n", std::string("--listening-ip=") + kAddress, "--listening-port=3478",
                                     std::string("--relay-ip=") + kAddress, "--use-auth-secret",
                                     std::string("--static-auth-secret=") + kSecret, "--realm=korvallin", "--no-tls", "--no-dtls",
                                     "--no-cli", "--min-port=49152", "--max-port=49400"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "turnserver", &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    std::this_thread::sleep_for(500ms);
  }
  ~Coturn() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool running() const { return pid_ != 0; }

 private:
  pid_t pid_ = 0;
};

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

std::string session_state(const fixture::EngineSide& side) {
  const auto events = side.events();
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (it->first == "call_session") return it->second.is_null() ? "none" : it->second.value("state", "none");
  }
  return "none";
}

// CPU seconds the process's audio threads used so far.
double audio_thread_seconds() {
  double total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != kThreadName) continue;
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::vector<std::string> f(15);
    for (auto& v : f) fields >> v;
    total += (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return total;
}

// Two signed-in sides with real media on fake sound cards, through the fake server and coturn.
struct Bench {
  std::unique_ptr<korvallin::testing::DevServer> server = korvallin::testing::DevServer::start();
  Coturn coturn;
  korvallin::testing::TempDir dir;
  korvallin::testing::NoKeyringEnv no_keyring{dir.path()};
  korvallin::testing::ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
  std::shared_ptr<FakeAudioFacility> ann_audio = FakeAudioFacility::one_of_each();
  std::shared_ptr<FakeAudioFacility> ben_audio = FakeAudioFacility::one_of_each();
  json users;
  std::unique_ptr<fixture::EngineSide> ann;
  std::unique_ptr<fixture::EngineSide> ben;

  // With `turn` false coturn serves as the STUN server only.
  std::string ready(bool turn = true) {
    if (!server) return "cannot start the fake server";
    if (!coturn.running()) return "turnserver is not installed";
    users = server->seed_users(json::array({{{"username", "ann"}, {"password", "ann-secret"}},
                                            {{"username", "ben"}, {"password", "ben-secret"}}}))
                .at("users");
    const std::string host = std::string(kAddress) + ":3478";
    if (turn) server->post("webrtc", {{"turn", {{"host", host}, {"secret", kSecret}}}});
    else server->post("webrtc", {{"reply", {{"ice_servers", {{{"urls", "stun:" + host}}}}}}});
    const auto make = [&](const char* name, const std::shared_ptr<FakeAudioFacility>& audio) {
      return std::make_unique<fixture::EngineSide>(fixture::SideOptions{
          .server_url = server->url(),
          .tokens = open_token_store(dir.path() / name).value_or(nullptr),
          .username_of = [this](const std::string& id) { return users.at("ann") == id ? "ann" : "ben"; },
          .media = gstreamer_media(audio),
          .audio = audio,
      });
    };
    ann = make("ann", ann_audio);
    ben = make("ben", ben_audio);
    if (!ann->sign_in({{"username", "ann"}, {"password", "ann-secret"}}) || !ben->sign_in({{"username", "ben"}, {"password", "ben-secret"}})) {
      return "cannot sign in";
    }
    return "";
  }
  bool call() {
    ann->call("call_engine_start_outgoing", {{"peerId", users.at("ben")}, {"peerUsername", "ben"}});
    if (!eventually([&] { return session_state(*ben) == "incoming"; }, 10s)) return false;
    ben->call("call_engine_accept");
    return eventually([&] { return session_state(*ann) == "active"; }, 10s);
  }
  void hang_up() {
    ann->call("call_engine_hangup");
    eventually([&] { return session_state(*ben) == "none"; }, 5s);
  }
};

// Arg 0: coturn as STUN only; 1: as STUN and TURN (libnice's TURN allocations hold the
// gathering that each offer and answer waits for).
void BM_RealStartToBothActive(benchmark::State& state) {
  Bench b;
  if (auto why = b.ready(state.range(0) == 1); !why.empty()) return state.SkipWithError(why.c_str());
  for (auto _ : state) {
    if (!b.call()) return state.SkipWithError("the call never became active");
    state.PauseTiming();
    b.hang_up();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RealStartToBothActive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_MouthToEar(benchmark::State& state) {
  Bench b;
  if (auto why = b.ready(false); !why.empty()) return state.SkipWithError(why.c_str());
  b.ann_audio->set_tone(0.0);
  b.ben_audio->set_tone(0.0);
  if (!b.call()) return state.SkipWithError("the call never became active");
  std::this_thread::sleep_for(1s);
  for (auto _ : state) {
    state.PauseTiming();
    b.ann_audio->set_tone(0.0);
    std::this_thread::sleep_for(500ms);
    const std::size_t quiet_until = b.ben_audio->played_total();
    state.ResumeTiming();
    const auto spoke = std::chrono::steady_clock::now();
    b.ann_audio->set_tone(1000.0, 0.8);
    std::chrono::steady_clock::time_point heard = spoke + 3s;
    eventually(
        [&] {
          const auto played = b.ben_audio->played();
          const std::size_t total = b.ben_audio->played_total();
          const std::size_t first = total - played.size();  // the total index of played[0]
          for (std::size_t i = quiet_until > first ? quiet_until - first : 0; i < played.size(); ++i) {
            if (std::abs(played[i]) < 0.2F) continue;
            // Back-dated by what the speaker took after that sample.
            heard = std::chrono::steady_clock::now() - std::chrono::microseconds((total - first - i) * 1000000 / 48000);
            return true;
          }
          return false;
        },
        3s);
    state.SetIterationTime(std::chrono::duration<double>(heard - spoke).count());
  }
  b.hang_up();
}
BENCHMARK(BM_MouthToEar)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

void BM_AudioThreadCpuPerCall(benchmark::State& state) {
  Bench b;
  if (auto why = b.ready(false); !why.empty()) return state.SkipWithError(why.c_str());
  if (!b.call()) return state.SkipWithError("the call never became active");
  std::this_thread::sleep_for(1s);
  double share = 0;
  for (auto _ : state) {
    const double cpu_before = audio_thread_seconds();
    const auto wall_before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(5s);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
    // Two calls' threads run in this process (one per side): the share of one.
    share = (audio_thread_seconds() - cpu_before) / wall / 2.0;
  }
  state.counters["core_percent_per_call"] = share * 100.0;
  b.hang_up();
}
BENCHMARK(BM_AudioThreadCpuPerCall)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Ten minutes of 20 ms packets against a speaker 0.1 % fast or slow, in simulated time.
void BM_PlaybackQueueWithClockDrift(benchmark::State& state) {
  const double speed = state.range(0) > 0 ? 1.001 : 0.999;
  std::size_t peak = 0;
  for (auto _ : state) {
    PlaybackQueue queue;
    const std::vector<std::int16_t> packet(kFrameSamples, 1000);
    std::vector<float> block(480);
    double speaker_clock = 0.0;  // seconds of sound the speaker took
    for (int n = 0; n < 10 * 60 * 50; ++n) {
      queue.push(0, packet);
      const double now = (n + 1) * 0.020;
      while (speaker_clock + 0.010 / speed <= now) {
        queue.fill(block, kCallRate, 1);
        speaker_clock += 0.010 / speed;
      }
      peak = std::max(peak, queue.size());
    }
  }
  state.counters["peak_queue_ms"] = static_cast<double>(peak) / 48.0;
}
BENCHMARK(BM_PlaybackQueueWithClockDrift)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Calls run only inside a network namespace of their own: the bench re-runs itself in one.
int main(int argc, char** argv) {
  const char* netns = std::getenv("KORVALLIN_NETNS");
  if (!netns) {
    std::vector<char*> args = {const_cast<char*>(KORVALLIN_IN_NETNS), argv[0]};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    setenv("KORVALLIN_NETNS", "tried", 1);
    execv(KORVALLIN_IN_NETNS, args.data());
  }
  if (std::string_view(netns ? netns : "tried") != "own") {
    std::fputs("call_media_bench: skipped, no network namespace of its own could be made here\n", stderr);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
