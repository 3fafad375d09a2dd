#include "core/updates/installer_download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "core/async/async_lock.hpp"
#include "core/process/part_files.hpp"
#include "core/updates/installer_check.hpp"
#include "core/updates/installer_files.hpp"
#include "core/updates/size_headers.hpp"
#include "core/updates/status_text.hpp"

namespace korvallin::updates {

class TargetLocks {
 public:
  std::shared_ptr<async::AsyncLock> for_target(const std::filesystem::path& target) {
    std::lock_guard guard(mu_);
    std::erase_if(locks_, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = locks_[target.string()];
    auto lock = slot.lock();
    if (!lock) {
      lock = std::make_shared<async::AsyncLock>();
      slot = lock;
    }
    return lock;
  }

 private:
  std::mutex mu_;
  std::map<std::string, std::weak_ptr<async::AsyncLock>> locks_;
};

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// The installer is a Linux program, served as plain bytes.
constexpr const char* kInstallerType = "application/octet-stream";

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

std::string incomplete_text(std::uint64_t got, std::uint64_t known) {
  return fmt::format("download incomplete: got {} of {} bytes", got, known);
}

// The HTTP client's own description, without the kind's prefix.
std::string client_text(const AppError& error) {
  if (const auto* network = error.get<NetworkError>()) return network->text;
  return error.display();
}

std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

// A GET with none of the API's headers and a time limit of its own.
api::HttpRequest bare_request(const std::string& url, std::chrono::milliseconds limit) {
  api::HttpRequest request;
  request.url = url;
  request.platform_header = false;
  request.time_limit = limit;
  return request;
}

std::string oversize_text(std::uint64_t known) {
  return fmt::format("Сервер прислал больше {} байт, чем объявил ({}): загрузка прервана.", kSizeToleranceBytes, known);
}

// One attempt's failure; a final one (a body larger than announced) is not tried again.
struct AttemptFailure {
  std::string text;
  bool final = false;
};

// One attempt's file, opened at its first chunk (or at the end of an empty body). It takes no
// more than the announced size and the tolerance, so a server sending more fills no disk.
class AttemptFile {
 public:
  AttemptFile(fs::path path, std::uint64_t known, ProgressSink progress)
      : path_(std::move(path)), known_(known), progress_(std::move(progress)) {}
  AttemptFile(const AttemptFile&) = delete;
  AttemptFile& operator=(const AttemptFile&) = delete;
  ~AttemptFile() { (void)close(); }

  api::BodyStep take(std::string_view chunk) {
    if (chunk.size() > known_ + kSizeToleranceBytes - written_) {
      oversize_ = true;
      error_ = oversize_text(known_);
      return api::BodyStep::stop;
    }
    if ((fd_ < 0 && !open()) || !write_all(chunk)) return api::BodyStep::stop;
    written_ += chunk.size();
    if (progress_) progress_(update_progress(written_, known_));
    return api::BodyStep::more;
  }

  // The bytes written, once the file is there and closed; else the system's text.
  std::expected<std::uint64_t, std::string> finish() {
    if (error_) return std::unexpected(*error_);
    if ((fd_ < 0 && !open()) || !close()) return std::unexpected(*error_);
    return written_;
  }

  const std::optional<std::string>& error() const { return error_; }
  bool oversize() const { return oversize_; }

 private:
  bool fail() {
    error_ = fmt::format("{}: {}", path_.string(), std::strerror(errno));
    return false;
  }
  bool open() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    return fd_ >= 0 || fail();
  }
  bool write_all(std::string_view chunk) {
    while (!chunk.empty()) {
      const ssize_t n = ::write(fd_, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail();
      chunk.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool close() {
    if (fd_ < 0) return true;
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 || fail();
  }

  fs::path path_;
  std::uint64_t known_;
  ProgressSink progress_;
  int fd_ = -1;
  std::uint64_t written_ = 0;
  std::optional<std::string> error_;
  bool oversize_ = false;
};

// The bytes written, or the attempt's failure. `known` is at least the installer's least size.
asio::awaitable<std::expected<std::uint64_t, AttemptFailure>> download_attempt(const api::HttpTransport& http,
                                                                              const std::string& url,
                                                                              const fs::path& file, std::uint64_t known,
                                                                              const ProgressSink& progress) {
  auto sink = std::make_shared<AttemptFile>(file, known, progress);
  api::HttpRequest request = bare_request(url, kAttemptLimit);
  request.headers = {{"Accept", kInstallerType}};
  request.body_sink = [sink](std::string_view chunk) { return sink->take(chunk); };
  auto reply = co_await http.send(request);
  if (sink->oversize()) co_return std::unexpected(AttemptFailure{*sink->error(), true});
  if (!reply) co_return std::unexpected(AttemptFailure{client_text(reply.error())});
  if (!is_success(reply->status)) co_return std::unexpected(AttemptFailure{"download failed: " + status_text(reply->status)});
  if (reply->body_stopped && sink->error()) co_return std::unexpected(AttemptFailure{*sink->error()});
  auto written = sink->finish();
  if (!written) co_return std::unexpected(AttemptFailure{written.error()});
  co_return *written;
}

// The download's own file beside the target, removed on every way out but success.
class PartFile {
 public:
  explicit PartFile(const fs::path& target) : name_(target) {}
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() { remove(); }
  const fs::path& path() const { return name_.path(); }
  void remove() const {
    std::error_code ec;
    fs::remove(name_.path(), ec);
  }

 private:
  process::PartName name_;
};

AppError other(std::string text) { return AppError::other(std::move(text)); }

}  // namespace

api::HttpSettings update_http_settings() {
  return api::HttpSettings{
      .user_agent = "",
      .connect_timeout = std::chrono::seconds(30),
      .total_timeout = std::chrono::milliseconds(0),
      .idle_timeout = std::chrono::seconds(90),
      .max_body_bytes = std::size_t{1} << 20,  // error pages only: installers go to a sink
      .max_redirects = 5,
      .keepalive = std::chrono::seconds(60),
  };
}

Pause timer_pause() {
  return [](std::chrono::milliseconds wait) -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor, wait);
    co_await timer.async_wait(asio::use_awaitable);
  };
}

std::shared_ptr<TargetLocks> new_target_locks() { return std::make_shared<TargetLocks>(); }

asio::awaitable<std::uint64_t> probe_update_size(const api::HttpTransport& http, std::string url) {
  api::HttpRequest head = bare_request(url, kProbeLimit);
  head.method = api::HttpMethod::head;
  auto headed = co_await http.send(head);
  if (!headed) co_return 0;
  if (auto size = update_size_header(*headed)) co_return *size;
  if (is_success(headed->status) && headed->content_length.value_or(0) >= kMinInstallerBytes) {
    co_return *headed->content_length;
  }
  // Only the answer's head is wanted: its body ends the transfer at the first chunk.
  api::HttpRequest first_byte = bare_request(url, kProbeLimit);
  first_byte.headers = {{"Range", "bytes=0-0"}};
  first_byte.body_sink = [](std::string_view) { return api::BodyStep::stop; };
  auto ranged = co_await http.send(first_byte);
  if (!ranged || !is_success(ranged->status)) co_return 0;
  for (const auto& size : {update_size_header(*ranged), content_range_total(*ranged), ranged->content_length}) {
    if (size && *size >= kMinInstallerBytes) co_return *size;
  }
  co_return 0;
}

asio::awaitable<Result<DownloadedUpdate>> download_update_file(DownloadContext context, DownloadRequest request) {
  const auto progress = [&context](std::uint64_t loaded, std::uint64_t total) {
    if (context.progress) context.progress(update_progress(loaded, total));
  };
  const std::string url = resolve_download_url(context.base_url, request.url);
  std::uint64_t known = 0;
  if (request.expected_size && *request.expected_size >= kMinInstallerBytes) known = *request.expected_size;
  else known = co_await probe_update_size(context.http, url);

  if (context.updates_folder.empty()) co_return std::unexpected(other("no per-user folder for updates"));
  if (auto ready = prepare_updates_folder(context.updates_folder); !ready) co_return std::unexpected(ready.error());
  const fs::path target = context.updates_folder / installer_file_name(request.package_version);
  // A second call for the same version waits here, so neither removes the other's file.
  const auto lock = context.locks->for_target(target);
  const auto turn = co_await lock->lock();
  clear_installer_target(target);
  if (known < kMinInstallerBytes) {
    co_return std::unexpected(other(fmt::format("invalid update size from server: {} bytes", known)));
  }
  // No file is that large; the size plus the tolerance would not even fit a count of bytes.
  if (known > kMaxInstallerBytes) {
    co_return std::unexpected(
        other(fmt::format("Сервер объявил невозможный размер обновления: {} байт. Загрузка отменена.", known)));
  }

  progress(0, known);
  const PartFile part(target);
  std::string last_failure;
  bool last_failed = true;
  for (int n = 1; n <= kDownloadAttempts; ++n) {
    if (n > 1) part.remove();
    auto outcome = co_await download_attempt(context.http, url, part.path(), known, context.progress);
    last_failed = !outcome.has_value();
    if (outcome) {
      progress(*outcome, known);
      if (*outcome >= known) break;
      last_failure = incomplete_text(*outcome, known);
      continue;
    }
    last_failure = outcome.error().text;
    if (outcome.error().final) break;
    if (n < kDownloadAttempts) co_await context.pause(kRetryStep * n);
  }
  // A body that broke off is never taken for a complete one, however close its size.
  if (last_failed) co_return std::unexpected(other(last_failure));

  auto size = installer_file_size(part.path());
  if (!size) co_return std::unexpected(size.error());
  if (*size == 0) co_return std::unexpected(other(last_failure));
  if (distance(*size, known) > kSizeToleranceBytes) co_return std::unexpected(other(incomplete_text(*size, known)));
  auto looks = looks_like_installer(part.path(), *size, known);
  if (!looks) co_return std::unexpected(looks.error());
  if (!*looks) co_return std::unexpected(other("server returned invalid update file"));

  if (auto placed = put_installer_in_place(part.path(), target); !placed) co_return std::unexpected(placed.error());
  progress(*size, known);
  co_return DownloadedUpdate{target, *size};
}

}  // namespace korvallin::updates
