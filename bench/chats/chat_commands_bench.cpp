// send_message round trips per second through the dispatcher, client and store against the
// fake server on loopback; list_chats answered offline from a store holding 10,000 chats.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <future>
#include <memory>
#include <string>

#include "cache/sync_account.hpp"
#include "commands/chats.hpp"
#include "commands/messages.hpp"
#include "dev_server.hpp"
#include "host/runtime.hpp"

namespace {

using namespace korvallin;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr int kCachedChats = 10000;

// A loopback port nothing listens on, so every request fails at once with a network error.
std::string dead_server_url() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

// A fresh directory whose config part holds the token key, so no desktop keyring is asked.
fs::path isolated_dir() {
  auto dir = cache::bench::fresh_dir();
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
  return dir;
}

// The chat families on their own runtime, client and store.
struct Host {
  Host(const std::string& url, const fs::path& data_dir)
      : api(api::new_api_client(runtime.executor(), url, *open_token_store(data_dir))),
        store(std::make_shared<cache::LocalStore>(*cache::LocalStore::open(data_dir))) {
    commands::register_chats(dispatcher, api, store);
    commands::register_messages(dispatcher, api, store);
  }

  // The answer's ok flag and JSON text.
  std::pair<bool, std::string> call(const std::string& name, const json& args) {
    std::promise<std::pair<bool, std::string>> answered;
    auto answer = answered.get_future();
    shell::Invocation inv(name, args, [&answered](bool ok, std::string text) { answered.set_value({ok, std::move(text)}); });
    dispatcher.dispatch(inv);
    return answer.get();
  }

  host::Runtime runtime{2};
  dispatch::Dispatcher dispatcher{runtime.executors()};
  std::shared_ptr<api::ApiClient> api;
  std::shared_ptr<cache::LocalStore> store;
};

// One fake server and a signed-in host with a group to write to, for every run.
struct Online {
  Online() : dir(isolated_dir()) {
    server = testing::DevServer::start();
    if (!server) return;
    const json user = {{"username", "bench_user"}, {"password", "bench-secret"}};
    server->seed_users(json::array({user}));
    host = std::make_unique<Host>(server->url(), dir / "data");
    auto reply = boost::asio::co_spawn(
                     host->runtime.executor(),
                     host->api->request_public({.method = api::HttpMethod::post, .path = "/auth/login", .body = user}),
                     boost::asio::use_future)
                     .get();
    if (!reply || !host->api->set_tokens(api::tokens_in_reply(*reply))) return;
    auto [ok, group] = host->call("create_group", {{"title", "Bench"}, {"username", ""}, {"description", ""},
                                                   {"avatarUrl", ""}, {"memberIds", json::array()}});
    if (ok) chat_id = json::parse(group)["chat"]["id"];
  }
  ~Online() {
    host.reset();
    server.reset();
    fs::remove_all(dir);
  }
  fs::path dir;
  std::unique_ptr<testing::DevServer> server;
  std::unique_ptr<Host> host;
  std::string chat_id;
};

// A signed-in host whose server is gone, with 10,000 chat summaries cached.
struct Offline {
  Offline() : dir(isolated_dir()), host(dead_server_url(), dir) {
    const bool filled = host.store->store_sync_reply(host.store->generation(), cache::bench::sync_reply(kCachedChats, 0)).has_value();
    const bool signed_in = host.api->set_tokens({.access_token = "a", .refresh_token = "r"}).has_value();
    if (!filled || !signed_in) std::abort();
  }
  ~Offline() { fs::remove_all(dir); }
  fs::path dir;
  Host host;
};

void BM_SendMessageRoundTrip(benchmark::State& state) {
  static Online online;
  if (online.chat_id.empty()) {
    state.SkipWithError("fake server or sign-in unavailable");
    return;
  }
  const json args = {{"chatId", online.chat_id}, {"text", "benchmark message"}};
  for (auto _ : state) {
    if (!online.host->call("send_message", args).first) {
      state.SkipWithError("send_message failed");
      break;
    }
  }
  state.counters["messages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SendMessageRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ListChatsOffline(benchmark::State& state, const char* command) {
  static Offline offline;
  for (auto _ : state) {
    auto [ok, text] = offline.host.call(command, json::object());
    if (!ok || text.size() < kCachedChats) {
      state.SkipWithError("no offline chat list");
      break;
    }
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK_CAPTURE(BM_ListChatsOffline, list_chats, "list_chats")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListChatsOffline, list_chats_cached, "list_chats_cached")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
