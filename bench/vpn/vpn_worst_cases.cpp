// The longest paths of the VPN commands, in virtual time: the scripted computer's clock (its
// programs' run times, consent prompts killed at 45 s, every sleep and pause) plus the real time
// of the HTTP probes. The settings screen gives up waiting after 120 s; these say what it meets.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "commands/vpn.hpp"
#include "core/api/client.hpp"
#include "core/secure/token_store.hpp"
#include "dev_server.hpp"
#include "dispatch/dispatcher.hpp"
#include "host/runtime.hpp"
#include "scripted_vpn.hpp"

namespace {

using namespace korvallin;
using namespace korvallin::testing;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const ProgramAnswer kLeftOpen{.takes = 10min};
const ProgramAnswer kStays{};

struct Case {
  const char* name;
  const char* command;
  std::function<void(ScriptedSystem&)> script;
  bool silent_probes = false;
};

// A loopback port that takes connections and never answers: every probe runs into its 3 s.
int silent_listener() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(fd, 16);
  socklen_t size = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  const std::string host = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  ::setenv("KORVALLIN_VPN_PROBE_HOSTS", (host + "," + host + "," + host).c_str(), 1);
  return fd;
}

void working_tunnel(ScriptedSystem& s) {
  s.answers[kRoot + " up"] = {.interface_after = std::optional<bool>{true}};
  s.answers[kRoot + " down"] = {.interface_after = std::optional<bool>{}};
  s.answers[kPkexecRoot + " down"] = {.interface_after = std::optional<bool>{}};
  s.answers[kRoot + " handshakes"] = {.output = "peer=\t1766000000\n"};
}

// Every consent prompt left open, and a tunnel that nothing removes.
void stuck_tunnel(ScriptedSystem& s) {
  s.interface = true;
  for (const char* verb : {"down", "delete", "clear-routes", "dns-restore"}) {
    s.answers[kRoot + " " + verb] = {.code = 1};
    s.answers[kPkexecRoot + " " + verb] = kLeftOpen;
  }
}

std::string run(dispatch::Dispatcher& d, const char* name) {
  auto promise = std::make_shared<std::promise<std::string>>();
  auto answer = promise->get_future();
  shell::Invocation inv(name, nlohmann::json::object(),
                        [promise](bool, std::string text) { promise->set_value(std::move(text)); });
  d.dispatch(inv);
  return answer.get();
}

}  // namespace

int main() {
  const fs::path work = fs::temp_directory_path() / ("korvallin-vpn-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  ::setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (work / "no-bus").string()).c_str(), 1);
  ::unsetenv("XDG_RUNTIME_DIR");
  auto server = DevServer::start();
  if (!server) {
    std::fprintf(stderr, "cannot start the fake server\n");
    return 1;
  }
  server->seed_users(nlohmann::json::array({{{"username", "ann"}, {"password", "ann-secret"}}}));
  const int silent = silent_listener();

  host::Runtime runtime(2);
  auto tokens = open_token_store(work / "data");
  auto api = api::new_api_client(runtime.executor(), server->url(), *tokens);
  const api::ApiRequest login = api::post("/auth/login", {{"username", "ann"}, {"password", "ann-secret"}});
  auto reply = boost::asio::co_spawn(runtime.executor(), api->request_public(login), boost::asio::use_future).get();
  (void)api->set_tokens(api::tokens_in_reply(*reply));

  const Case cases[] = {
      {"connect, no handshake", "vpn_connect",
       [](ScriptedSystem& s) { s.answers[kRoot + " handshakes"] = {.output = "peer=\t0\n"}; }},
      {"connect, no ping and every probe silent", "vpn_connect",
       [](ScriptedSystem& s) {
         s.answers["/usr/bin/ping -n -c 1 -W 2 127.0.0.1"] = {.code = 1};
         s.answers[kRoot + " down"] = kStays;  // the 5 s wait for the tunnel to go runs out too
         s.answers[kPkexecRoot + " down"] = kStays;
       },
       true},
      {"connect, every consent prompt left open", "vpn_connect",
       [](ScriptedSystem& s) {
         stuck_tunnel(s);
         s.answers[kRoot + " up"] = {.code = 1};
         s.answers[kPkexecRoot + " up"] = kLeftOpen;
       }},
      {"disconnect, every consent prompt left open", "vpn_disconnect", stuck_tunnel},
      {"information, server failing", "vpn_info", [](ScriptedSystem&) {}},
  };
  std::printf("vpn commands' longest paths (virtual time of the computer and the pauses, plus real time):\n");
  for (const auto& c : cases) {
    auto computer = std::make_shared<ScriptedComputer>();
    auto clock = std::make_shared<VirtualClock>(computer->scripted);
    working_tunnel(computer->scripted);
    c.script(computer->scripted);
    fs::remove_all(work / "vpn");
    if (std::string(c.command) == "vpn_info") server->post("fail", {{"path", "/api/v1/vpn"}, {"status", 500}, {"count", 3}});
    dispatch::Dispatcher d(runtime.executors());
    commands::register_vpn(d, *api, {.data_dir = work / "vpn", .platform = computer, .clock = clock});
    const auto started = Clock::now();
    const auto answer = run(d, c.command);
    const auto real = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
    const auto value = nlohmann::json::parse(answer);
    const std::string outcome = value.value("error", value.value("message", std::string("-")));
    std::printf("  %-45s %8lld ms virtual, %6lld ms real: %s\n", c.name,
                static_cast<long long>(computer->scripted.now.count()), static_cast<long long>(real.count()),
                outcome.c_str());
  }
  ::close(silent);
  fs::remove_all(work);
  return 0;
}
