// The media downloader: a server upload file into the media cache, once. A miss uses an HTTP
// client of its own (no token, no header of ours) that lives for that one download.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/api/http_transport.hpp"
#include "error.hpp"

namespace korvallin::media {

struct MediaLimits {
  std::chrono::milliseconds connect{20000};
  std::chrono::milliseconds total{180000};
  std::chrono::seconds keepalive{30};
  long redirects = 10;
  std::size_t max_body_bytes = std::size_t{64} << 20;
};

// The settings of the one-download client.
api::HttpSettings media_http_settings(const MediaLimits& limits);

struct MediaFile {
  std::filesystem::path path;
  std::string mime;
};

// Resolves `url` on `base_url`, answers a non-empty cache file at once, else downloads it. Error
// answers, error pages and empty bodies write nothing; the file appears whole or not at all.
boost::asio::awaitable<Result<MediaFile>> fetch_media_to_cache(boost::asio::any_io_executor executor,
                                                               std::string base_url, std::filesystem::path cache_dir,
                                                               std::string url, MediaLimits limits = {});

// Removes the partial downloads in `cache_dir` of processes that died mid-download (killed, or the
// machine went down), which nothing else would ever remove and storage figures would count as media.
// Parts of running processes stay. Answers how many went.
std::size_t remove_abandoned_parts(const std::filesystem::path& cache_dir);

// The MIME type of a Content-Type value: the part before ";", trimmed; none when the value holds
// bytes other than TAB and 0x20-0x7E or that part is empty.
std::optional<std::string> media_type_of(std::string_view content_type);

}  // namespace korvallin::media
