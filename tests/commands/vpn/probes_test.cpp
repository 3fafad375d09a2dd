#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "vpn_fixture.hpp"

namespace korvallin::testing {
namespace {

// A plain HTTP server on one loopback address that answers every request with one status, or
// (silent) accepts connections and never answers.
class ProbeServer {
 public:
  ProbeServer(const char* address, int status) : address_(address) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &addr.sin_addr);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd_, 8), 0);
    socklen_t size = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size);
    port_ = ntohs(addr.sin_port);
    if (status != 0) thread_ = std::thread([this, status] { serve(status); });
  }
  ~ProbeServer() {
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }

  std::string host() const { return address_ + ":" + std::to_string(port_); }
  std::vector<std::string> requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  void serve(int status) {
    while (true) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const auto n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      {
        std::lock_guard lock(mu_);
        requests_.push_back(request);
      }
      const std::string reply = "HTTP/1.1 " + std::to_string(status) +
                                " X\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      (void)::write(client, reply.data(), reply.size());
      ::close(client);
    }
  }

  std::string address_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::string> requests_;
};

constexpr int kSilent = 0;

TEST_F(VpnCommandsTest, InternetCheckByPingThenPlainHttp) {
  struct Case {
    const char* name;
    bool ping1, ping2;
    int status1, status2;
    size_t asked1, asked2;  // requests each probe server saw
  };
  const Case cases[] = {
      {"first ping answers", true, false, 500, 500, 0, 0},
      {"second ping alone answers", false, true, 500, 500, 0, 0},
      {"404 counts as an answer", false, false, 404, 500, 1, 0},
      {"a redirect counts and is not followed", false, false, 302, 500, 1, 0},
      {"500 moves on to the next address", false, false, 500, 404, 1, 1},
      {"silence times out and moves on", false, false, kSilent, 404, 0, 1},
  };
  // A proxy that refuses everything, except for the fake server's address: probes must not use it.
  ScopedEnv proxy("http_proxy", "http://127.0.0.1:1");
  ScopedEnv direct("no_proxy", "127.0.0.1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    ProbeServer first("127.0.0.1", c.status1);
    ProbeServer second("127.0.0.2", c.status2);
    ProbeServer third("127.0.0.3", 500);
    ScopedEnv hosts("KORVALLIN_VPN_PROBE_HOSTS", first.host() + "," + second.host() + "," + third.host());
    scripted().answers["/usr/bin/ping -n -c 1 -W 2 127.0.0.1"] = {.code = c.ping1 ? 0 : 1};
    scripted().answers["/usr/bin/ping -n -c 1 -W 2 127.0.0.2"] = {.code = c.ping2 ? 0 : 1};
    const auto answer = harness_.call("vpn_connect");
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value.at("connected"), true) << answer.value;
    EXPECT_EQ(first.requests().size(), c.asked1);
    EXPECT_EQ(second.requests().size(), c.asked2);
    EXPECT_TRUE(third.requests().empty());
    EXPECT_EQ(clock_->pauses, (std::vector<long long>{900})) << "answered in the first round";
    for (const auto& request : first.requests()) {
      EXPECT_TRUE(request.starts_with("GET /cdn-cgi/trace HTTP/1.1\r\n")) << request;
      EXPECT_NE(request.find("User-Agent: TARNIVElkos/vpn-health\r\n"), std::string::npos) << request;
    }
    for (const auto& request : second.requests()) EXPECT_TRUE(request.starts_with("GET / HTTP/1.1\r\n")) << request;
  }
}

}  // namespace
}  // namespace korvallin::testing
