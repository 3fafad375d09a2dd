// Fetches an installer: finds its size when none is given, makes up to eight attempts (each
// from the first byte) with growing pauses, streams each body to a file of its own with a
// progress event per chunk, checks the finished file and only then puts it in place, sweeping
// the folder of every other installer and of the parts of downloads that are over.
// Thread rules: the transport may run on any executor; the sink and the progress events are
// called from it. Calls for the same target wait for one another.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/api/http_transport.hpp"
#include "core/updates/progress.hpp"
#include "error.hpp"

namespace korvallin::updates {

inline constexpr int kDownloadAttempts = 8;
inline constexpr std::chrono::milliseconds kRetryStep{600};
inline constexpr std::chrono::seconds kProbeLimit{30};
inline constexpr std::chrono::seconds kAttemptLimit{600};

// The download's own client: 30 s to connect, keep-alive after 60 s, idle connections kept
// 90 s, no overall limit (each request sets its own), up to 5 redirects, no user agent.
api::HttpSettings update_http_settings();

// Waits between attempts; tests give a virtual clock.
using Pause = std::function<boost::asio::awaitable<void>(std::chrono::milliseconds)>;
Pause timer_pause();

struct DownloadRequest {
  std::string url;
  std::optional<std::uint64_t> expected_size;
  std::optional<std::string> package_version;
};

struct DownloadedUpdate {
  std::filesystem::path path;
  std::uint64_t size_bytes = 0;
};

class TargetLocks;

struct DownloadContext {
  const api::HttpTransport& http;
  std::string base_url;  // completes a URL given as a server path
  std::filesystem::path updates_folder;
  ProgressSink progress;
  Pause pause;
  std::shared_ptr<TargetLocks> locks;
};

std::shared_ptr<TargetLocks> new_target_locks();

// The size from a HEAD answer, else from a "Range: bytes=0-0" answer; 0 when none is found.
boost::asio::awaitable<std::uint64_t> probe_update_size(const api::HttpTransport& http, std::string url);

// Every failure is Other with a text for the user.
boost::asio::awaitable<Result<DownloadedUpdate>> download_update_file(DownloadContext context,
                                                                     DownloadRequest request);

}  // namespace korvallin::updates
