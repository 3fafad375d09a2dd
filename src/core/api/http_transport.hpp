// One HTTP client for the process: libcurl's multi interface driven by the host's Asio loop
// (its sockets and timers are waited on by Asio), so a request is awaited and never holds a
// thread. One connection cache, fixed user agent, time limits and a cap on reply bodies.
// Thread rules: send() may be awaited from any number of coroutines on any executor at once;
// libcurl itself is only ever called from the transport's own strand.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace korvallin::api {

// Product name, a hyphen and the desktop shell's short name.
inline constexpr const char* kUserAgent = "TARNIVElkos-chromium";

struct HttpSettings {
  std::string user_agent = kUserAgent;  // empty: no User-Agent header
  std::chrono::milliseconds connect_timeout{8000};
  // From the start of connecting until the reply body has been read.
  std::chrono::milliseconds total_timeout{35000};
  // A pooled connection idle longer than this is not reused.
  std::chrono::seconds idle_timeout{60};
  // A longer reply body ends the transfer with Serialization; nothing of it is kept.
  std::size_t max_body_bytes = std::size_t{64} << 20;
  // false: the system's proxy settings (http_proxy and the like) are ignored.
  bool use_proxy = true;
  // Redirects followed in a row (only to http and https); 0 follows none.
  long max_redirects = 0;
  // TCP keep-alive probes after this idle time; none: the system's setting.
  std::optional<std::chrono::seconds> keepalive{};
};

enum class HttpMethod { get, post, put, patch, del, head };

// The one part "file" of a multipart upload; the bytes must outlive send().
struct FilePart {
  std::string file_name;
  std::span<const std::uint8_t> content;
};

struct HttpHeader {
  std::string name;
  std::string value;
};

// What a body sink wants after a chunk: the next one, or the transfer ended here.
enum class BodyStep { more, stop };
// Takes a 2xx answer's body chunk by chunk as it arrives, on the transport's strand, so it
// must not wait on anything the transport runs.
using BodySink = std::function<BodyStep(std::string_view chunk)>;

struct HttpRequest {
  HttpMethod method = HttpMethod::get;
  std::string url;
  std::string bearer_token;           // empty: no Authorization header
  bool platform_header = true;        // "X-Client-Platform: desktop"
  // Sent after the fixed ones. A name or value holding a control character (libcurl would send
  // it, splitting the request) fails the request with Network before anything is sent.
  std::vector<HttpHeader> headers{};
  std::optional<std::string> json_body;
  std::optional<FilePart> file;       // sent as multipart/form-data instead of a JSON body
  // libcurl silently sends a request again when a reused connection dies before the reply.
  // Only requests the server may see twice allow that; any other then fails with Network.
  bool may_resend = true;
  // In place of the total time limit: the transfer ends only after this long without progress,
  // so a large body on a slow link still goes through.
  std::optional<std::chrono::seconds> stall_limit{};
  // In place of the client's total time limit, for this request alone.
  std::optional<std::chrono::milliseconds> time_limit{};
  // Set: a 2xx answer's body goes here instead of into HttpReply::body, with no size cap;
  // other answers' bodies are kept as usual.
  BodySink body_sink{};
};

struct HttpReply {
  std::uint16_t status = 0;
  std::string body;
  std::optional<std::string> content_type{};  // the last answer's header value, as it came
  // The last answer's headers (after redirects), values as they came.
  std::vector<HttpHeader> headers{};
  // What the last answer declared (Content-Length), when it did.
  std::optional<std::uint64_t> content_length{};
  // The body sink asked to stop: the answer's head is complete, its body is not.
  bool body_stopped = false;

  // The first header of that name, compared without regard to case.
  const std::string* header(std::string_view name) const;
};

class HttpTransport {
 public:
  HttpTransport(boost::asio::any_io_executor executor, const HttpSettings& settings);
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;
  ~HttpTransport();

  // Network with the client's description when no complete reply arrives (connect, TLS,
  // time limits, a body cut short, a URL that does not parse); Serialization for a body over
  // the cap; any status is a reply.
  boost::asio::awaitable<Result<HttpReply>> send(const HttpRequest& request) const;

  // Ends every transfer in flight and every later one with Network "request cancelled";
  // returns once that is done or after `limit`.
  void shutdown(std::chrono::milliseconds limit) const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace korvallin::api
