#include "core/media/media_fetch.hpp"

#include <system_error>

#include "core/api/api_error.hpp"
#include "core/media/media_url.hpp"
#include "core/secure/atomic_file.hpp"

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

bool is_cached(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
}

}  // namespace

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

  Result<api::HttpReply> reply;
  {
    const api::HttpTransport http(executor, media_http_settings(limits));
    api::HttpRequest request;
    request.url = *resolved;
    request.platform_header = false;
    reply = co_await http.send(request);
    http.shutdown(std::chrono::milliseconds(0));  // lets its strand close it without a wait here
  }
  if (!reply) co_return std::unexpected(reply.error());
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
  if (auto problem = invalid_content(reply->body)) co_return std::unexpected(AppError::other(std::string(*problem)));
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  // Under a temporary name, then renamed: a reader or a crash never leaves half a file in place.
  if (auto written = write_file_atomically(path, reply->body); !written) co_return std::unexpected(written.error());
  co_return MediaFile{std::move(path), std::move(*mime)};
}

}  // namespace korvallin::media
