// wss: the link connects only to a server whose certificate is trusted and names the host.
#include <filesystem>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "core/realtime/link_fixture.hpp"
#include "core/realtime/test_certificate.hpp"

namespace korvallin::realtime::testing {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using TlsWs = boost::beast::websocket::stream<asio::ssl::stream<asio::ip::tcp::socket>>;
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

// A wss server on a loopback port that greets every client with one text frame.
class TlsSocketServer {
 public:
  explicit TlsSocketServer(const fs::path& dir) {
    tls_.use_certificate_chain_file((dir / "cert.pem").string());
    tls_.use_private_key_file((dir / "key.pem").string(), asio::ssl::context::pem);
    asio::co_spawn(ioc_, accept_all(), asio::detached);
    thread_ = std::jthread([this] { ioc_.run(); });
  }
  ~TlsSocketServer() { ioc_.stop(); }

  std::string base_url() const { return "https://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }

 private:
  asio::awaitable<void> accept_all() {
    for (;;) {
      auto [ec, socket] = co_await acceptor_.async_accept(kAwait);
      if (ec) co_return;
      asio::co_spawn(ioc_, greet(std::make_shared<TlsWs>(std::move(socket), tls_)), asio::detached);
    }
  }

  static asio::awaitable<void> greet(std::shared_ptr<TlsWs> ws) {
    auto [tls_ec] = co_await ws->next_layer().async_handshake(asio::ssl::stream_base::server, kAwait);
    if (tls_ec) co_return;
    auto [accept_ec] = co_await ws->async_accept(kAwait);
    if (accept_ec) co_return;
    auto [write_ec, written] = co_await ws->async_write(asio::buffer(std::string_view(R"({"type":"hello"})")), kAwait);
    if (write_ec) co_return;
    boost::beast::flat_buffer buffer;
    co_await ws->async_read(buffer, kAwait);  // holds the socket until the client goes
  }

  asio::io_context ioc_;
  asio::ssl::context tls_{asio::ssl::context::tls_server};
  asio::ip::tcp::acceptor acceptor_{ioc_, {asio::ip::make_address("127.0.0.1"), 0}};
  std::jthread thread_;
};

TEST(RealtimeTls, ConnectsOnlyToATrustedCertificateForTheHost) {
  struct Case {
    const char* name;
    const char* subject_alt_name;
    bool trusted;
    const char* want;
  };
  const Case cases[] = {
      {"trusted, names the address", "IP:127.0.0.1", true, "connected"},
      {"not trusted", "IP:127.0.0.1", false, "disconnected"},
      {"trusted, names another host", "DNS:other.example", true, "disconnected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = make_certificate(c.subject_alt_name);
    ASSERT_FALSE(dir.empty()) << "openssl could not make a certificate";
    // OpenSSL's default trust store honours SSL_CERT_FILE, read at every attempt.
    if (c.trusted) ::setenv("SSL_CERT_FILE", (dir / "cert.pem").c_str(), 1);
    else ::unsetenv("SSL_CERT_FILE");

    TlsSocketServer server(dir);
    Recorder recorder;
    IoThreads io;
    RealtimeLink link({.executor = io.executor(),
                       .auth = {.base_url = [&] { return server.base_url(); },
                                .access_token = [] { return std::string("token"); },
                                .renew = [](const std::string&) { return refuse_renewal(); }},
                       .emit = recorder.sink(),
                       .limits = quick_limits()});
    link.start();
    ASSERT_TRUE(recorder.wait_statuses(1));
    EXPECT_EQ(recorder.log().statuses.front(), c.want);
    if (std::string_view(c.want) == "connected") {
      ASSERT_TRUE(recorder.wait_events(1));
      EXPECT_EQ(recorder.log().events.front(), json({{"type", "hello"}}));
    }
    link.stop();
    fs::remove_all(dir);
  }
  ::unsetenv("SSL_CERT_FILE");
}

}  // namespace
}  // namespace korvallin::realtime::testing
