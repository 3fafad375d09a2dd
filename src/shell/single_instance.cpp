#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include <fmt/format.h>
#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include "core/json/bounded_json.hpp"

namespace korvallin::shell {
namespace fs = std::filesystem;
namespace asio = boost::asio;
using local = asio::local::stream_protocol;

namespace {

constexpr std::size_t kMaxHandOverBytes = 64 * 1024;
// Long enough for a copy that is ending to let go of the lock (its browser gets 5 s).
constexpr int kClaimAttempts = 100;
constexpr auto kClaimRetryDelay = std::chrono::milliseconds(100);
// A running copy that accepts but never acknowledges must not hold a later start for ever.
constexpr timeval kAnswerTimeout{.tv_sec = 3, .tv_usec = 0};

// Where the running copy listens for later starts.
fs::path socket_in(const fs::path& dir) { return dir / "instance.sock"; }

AppError os_error(std::string_view what, const fs::path& path) {
  return AppError::other(fmt::format("{} {}: {}", what, path.string(), std::strerror(errno)));
}

class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The directory must be ours alone: a socket there is reachable only by this user.
Result<void> ensure_private_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(os_error("cannot create", dir));
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0) return std::unexpected(os_error("cannot inspect", dir));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
    return std::unexpected(AppError::other(fmt::format("{} is not a directory of this user", dir.string())));
  if ((info.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return std::unexpected(os_error("cannot make private", dir));
  return {};
}

// Socket paths are limited to ~107 bytes; a longer one is reached through an open handle of its directory.
struct SocketAddress {
  sockaddr_un address{};
  OwnedFd directory;
};

Result<SocketAddress> socket_address(const fs::path& path) {
  SocketAddress result;
  result.address.sun_family = AF_UNIX;
  std::string usable = path.string();
  if (usable.size() >= sizeof result.address.sun_path) {
    result.directory = OwnedFd(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (result.directory.get() < 0) return std::unexpected(os_error("cannot open", path.parent_path()));
    usable = fmt::format("/proc/self/fd/{}/{}", result.directory.get(), path.filename().string());
  }
  if (usable.size() >= sizeof result.address.sun_path)
    return std::unexpected(AppError::other(fmt::format("socket path too long: {}", path.string())));
  std::memcpy(result.address.sun_path, usable.c_str(), usable.size() + 1);
  return result;
}

Result<OwnedFd> listen_on(const fs::path& path) {
  auto address = socket_address(path);
  if (!address) return std::unexpected(address.error());
  OwnedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return std::unexpected(os_error("cannot create socket", path));
  // We hold the lock, so a socket file left here belongs to a copy that has ended.
  ::unlink(path.c_str());
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address->address), sizeof address->address) != 0)
    return std::unexpected(os_error("cannot bind", path));
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd.get(), 8) != 0)
    return std::unexpected(os_error("cannot listen on", path));
  return fd;
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const auto n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

enum class HandOver { handed, unreachable, silent };

// One attempt: connect, send, wait for the running copy's one-byte acknowledgement.
HandOver hand_over_once(const sockaddr_un& address, const std::string& message) {
  OwnedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0 || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return HandOver::unreachable;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &kAnswerTimeout, sizeof kAnswerTimeout);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &kAnswerTimeout, sizeof kAnswerTimeout);
  if (!send_all(fd.get(), message) || ::shutdown(fd.get(), SHUT_WR) != 0) return HandOver::silent;
  char ack = 0;
  return ::recv(fd.get(), &ack, 1, 0) == 1 ? HandOver::handed : HandOver::silent;
}

AppError not_answering() { return AppError::other("another copy is running but does not answer"); }

}  // namespace

struct SingleInstance::Impl : std::enable_shared_from_this<Impl> {
  OwnedFd lock;
  fs::path socket_path;
  std::unique_ptr<local::acceptor> acceptor;
  OwnedFd listening;
  std::function<void(SecondStart)> on_second;

  void accept_next();
  void read_one(std::shared_ptr<local::socket> peer);
};

fs::path instance_directory(const fs::path& data_dir, std::string_view identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0' && fs::is_directory(runtime)) return fs::path(runtime) / identifier;
  return data_dir / "instance";
}

std::string encode_second_start(const SecondStart& start) {
  return nlohmann::json{{"args", start.args}, {"cwd", start.cwd}}.dump(-1, ' ', false,
                                                                       nlohmann::json::error_handler_t::replace);
}

std::optional<SecondStart> decode_second_start(std::string_view text) {
  if (holds_raw_nul(text)) return std::nullopt;
  const auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  const auto args = message.find("args");
  const auto cwd = message.find("cwd");
  if (args == message.end() || !args->is_array() || cwd == message.end() || !cwd->is_string()) return std::nullopt;
  SecondStart start{{}, cwd->get<std::string>()};
  for (const auto& arg : *args) {
    if (!arg.is_string()) return std::nullopt;
    start.args.push_back(arg.get<std::string>());
  }
  return start;
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(const fs::path& dir, const SecondStart& me) {
  if (auto made = ensure_private_dir(dir); !made) return std::unexpected(made.error());
  const fs::path lock_path = dir / "instance.lock";
  OwnedFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return std::unexpected(os_error("cannot open", lock_path));
  const fs::path socket_path = socket_in(dir);
  auto address = socket_address(socket_path);
  if (!address) return std::unexpected(address.error());
  const std::string message = encode_second_start(me);
  // The holder of the lock may be starting (not listening yet) or ending (no longer listening,
  // its store still open): hand over once it listens, take over once it has let go.
  for (int attempt = 0;; ++attempt) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK) return std::unexpected(os_error("cannot lock", lock_path));
    switch (hand_over_once(address->address, message)) {
      case HandOver::handed:
        std::cout << "Already running: the open window is brought to the front." << std::endl;
        return std::unique_ptr<SingleInstance>{};
      case HandOver::silent:
        return std::unexpected(not_answering());
      case HandOver::unreachable:
        break;
    }
    if (attempt + 1 == kClaimAttempts) return std::unexpected(not_answering());
    std::this_thread::sleep_for(kClaimRetryDelay);
  }
  auto listening = listen_on(socket_path);
  if (!listening) return std::unexpected(listening.error());
  return adopt(dir, lock.release(), listening->release());
}

std::unique_ptr<SingleInstance> SingleInstance::adopt(const fs::path& dir, int lock_fd, int listening_fd) {
  auto impl = std::make_shared<Impl>();
  impl->lock = OwnedFd(lock_fd);
  impl->socket_path = socket_in(dir);
  impl->listening = OwnedFd(listening_fd);
  return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(impl)));
}

SingleInstance::Handles SingleInstance::release() {
  impl_->socket_path.clear();
  return {.lock_fd = impl_->lock.release(), .listening_fd = impl_->listening.release()};
}

SingleInstance::SingleInstance(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

SingleInstance::~SingleInstance() { stop_serving(); }

void SingleInstance::stop_serving() {
  if (impl_->acceptor) {
    boost::system::error_code ignored;
    impl_->acceptor->close(ignored);
    impl_->acceptor.reset();
  }
  impl_->listening = OwnedFd();
  if (!impl_->socket_path.empty()) ::unlink(impl_->socket_path.c_str());
  impl_->socket_path.clear();
}

void SingleInstance::serve(asio::any_io_executor executor, std::function<void(SecondStart)> on_second) {
  impl_->on_second = std::move(on_second);
  impl_->acceptor = std::make_unique<local::acceptor>(executor, local(), impl_->listening.release());
  impl_->accept_next();
}

void SingleInstance::Impl::accept_next() {
  acceptor->async_accept([self = shared_from_this()](boost::system::error_code ec, local::socket peer) {
    if (ec == asio::error::operation_aborted) return;
    if (!ec) {
      ucred credentials{};
      socklen_t size = sizeof credentials;
      const bool same_user = ::getsockopt(peer.native_handle(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
                             credentials.uid == ::getuid();
      if (same_user) self->read_one(std::make_shared<local::socket>(std::move(peer)));
    }
    self->accept_next();
  });
}

void SingleInstance::Impl::read_one(std::shared_ptr<local::socket> peer) {
  auto buffer = std::make_shared<asio::streambuf>(kMaxHandOverBytes);
  asio::async_read(
      *peer, *buffer, [self = shared_from_this(), peer, buffer](boost::system::error_code ec, std::size_t) {
        // The sender closes its side after the message, so the read ends with eof.
        if (ec != asio::error::eof) return;
        const std::string text(asio::buffers_begin(buffer->data()), asio::buffers_end(buffer->data()));
        auto start = decode_second_start(text);
        static constexpr char kAck = '1';
        asio::async_write(*peer, asio::buffer(&kAck, 1), [peer](boost::system::error_code, std::size_t) {});
        if (start && self->on_second) self->on_second(std::move(*start));
      });
}

}  // namespace korvallin::shell
