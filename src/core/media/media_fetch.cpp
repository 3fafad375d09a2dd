#include "core/media/media_fetch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "core/api/api_error.hpp"
#include "core/media/media_url.hpp"
#include "core/process/part_files.hpp"

namespace korvallin::media {
namespace {

namespace fs = std::filesystem;

bool is_blank_byte(char c) { return c == ' ' || c == '\t'; }

// A reply that is an error page in disguise; the text of the failure or none.
std::optional<std::string_view> invalid_content(std::string_view body) {
  if (body.empty()) return "media response is empty";
  if (body.starts_with("<!DOCTYPE") || body.starts_with("<html") || body.starts_with('{')) {
    return "media server returned invalid content";
  }
  return std::nullopt;
}

// A download's body, written into a 0600 file beside the cache file as it arrives, so even a large
// video is never held in memory; renamed over the cache file only after every check passed, and
// removed on every other way out, so a reader or a crash never meets half a file.
class PartFile {
 public:
  PartFile(const fs::path& target, std::size_t limit) : target_(target), name_(target), limit_(limit) {}
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() {
    close();
    if (!kept_) {
      std::error_code ignored;
      fs::remove(name_.path(), ignored);
    }
  }

  api::BodyStep take(std::string_view chunk) {
    if (error_) return api::BodyStep::stop;
    if (chunk.size() > limit_ - size_) {
      error_ = AppError::serialization(fmt::format("reply body larger than {} bytes", limit_));
      return api::BodyStep::stop;
    }
    if (head_.size() < kHeadBytes) head_.append(chunk.substr(0, kHeadBytes - head_.size()));
    if (fd_ < 0) fd_ = ::open(name_.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    while (fd_ >= 0 && !chunk.empty()) {
      const auto n = ::write(fd_, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      chunk.remove_prefix(static_cast<std::size_t>(n));
      size_ += static_cast<std::size_t>(n);
    }
    if (fd_ < 0 || !chunk.empty()) {
      error_ = AppError::other(std::strerror(errno));
      return api::BodyStep::stop;
    }
    return api::BodyStep::more;
  }

  // The first bytes, enough for the error-page checks.
  std::string_view head() const { return head_; }
  const std::optional<AppError>& error() const { return error_; }

  // Flushed, then renamed over the cache file.
  Result<void> keep() {
    const bool synced = fd_ >= 0 && ::fsync(fd_) == 0;
    if (!synced || !close()) return std::unexpected(AppError::other(std::strerror(errno)));
    std::error_code ec;
    fs::rename(name_.path(), target_, ec);
    if (ec) return std::unexpected(AppError::other(ec.message()));
    kept_ = true;
    return {};
  }

 private:
  static constexpr std::size_t kHeadBytes = 16;

  bool close() {
    if (fd_ < 0) return true;
    return ::close(std::exchange(fd_, -1)) == 0;
  }

  fs::path target_;
  process::PartName name_;
  std::size_t limit_;
  int fd_ = -1;
  std::size_t size_ = 0;
  std::string head_;
  std::optional<AppError> error_;
  bool kept_ = false;
};

bool is_cached(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
}

}  // namespace

std::size_t remove_abandoned_parts(const fs::path& cache_dir) { return process::remove_dead_parts(cache_dir, "."); }

api::HttpSettings media_http_settings(const MediaLimits& limits) {
  return {.user_agent = "",
          .connect_timeout = limits.connect,
          .total_timeout = limits.total,
          .idle_timeout = std::chrono::seconds(60),
          .max_body_bytes = limits.max_body_bytes,
          .max_redirects = limits.redirects,
          .keepalive = limits.keepalive};
}

std::optional<std::string> media_type_of(std::string_view content_type) {
  for (char c : content_type) {
    const auto byte = static_cast<unsigned char>(c);
    if (c != '\t' && (byte < 0x20 || byte > 0x7E)) return std::nullopt;
  }
  auto type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && is_blank_byte(type.front())) type.remove_prefix(1);
  while (!type.empty() && is_blank_byte(type.back())) type.remove_suffix(1);
  if (type.empty()) return std::nullopt;
  return std::string(type);
}

boost::asio::awaitable<Result<MediaFile>> fetch_media_to_cache(boost::asio::any_io_executor executor,
                                                               std::string base_url, fs::path cache_dir,
                                                               std::string url, MediaLimits limits) {
  auto resolved = resolve_media_url(base_url, url);
  if (!resolved) co_return std::unexpected(resolved.error());
  auto path = media_cache_path(cache_dir, *resolved);
  if (is_cached(path)) co_return MediaFile{std::move(path), guess_media_mime(*resolved)};

  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  process::remove_dead_parts(path.parent_path(), "." + path.filename().string() + ".");
  // Owned here, so every way out below removes it at once; the transport calls the sink only
  // while the transfer runs, which ends before send() answers.
  PartFile part(path, limits.max_body_bytes);
  Result<api::HttpReply> reply;
  {
    const api::HttpTransport http(executor, media_http_settings(limits));
    api::HttpRequest request;
    request.url = *resolved;
    request.platform_header = false;
    request.body_sink = [&part](std::string_view chunk) { return part.take(chunk); };
    reply = co_await http.send(request);
    http.shutdown(std::chrono::milliseconds(0));  // lets its strand close it without a wait here
  }
  if (!reply) co_return std::unexpected(reply.error());
  if (part.error()) co_return std::unexpected(*part.error());
  if (reply->status < 200 || reply->status > 299) {
    const auto phrase = api::reason_phrase(reply->status);
    co_return std::unexpected(AppError::api(reply->status, "media_download_failed",
                                            phrase.empty() ? "media download failed" : std::string(phrase)));
  }
  auto mime = reply->content_type ? media_type_of(*reply->content_type) : std::nullopt;
  if (!mime) mime = guess_media_mime(*resolved);
  if (mime->find("text/html") != std::string::npos || mime->find("application/json") != std::string::npos) {
    co_return std::unexpected(AppError::other("media server returned an error page"));
  }
  if (auto problem = invalid_content(part.head())) co_return std::unexpected(AppError::other(std::string(*problem)));
  if (auto kept = part.keep(); !kept) co_return std::unexpected(kept.error());
  co_return MediaFile{std::move(path), std::move(*mime)};
}

}  // namespace korvallin::media
