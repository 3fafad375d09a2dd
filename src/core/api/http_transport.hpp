// One HTTP client for the process: reused connections, fixed user agent and time limits.
// Thread rules: send() may be called from any number of threads at once; each call blocks
// until its reply is read or a limit ends it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "error.hpp"

namespace korvallin::api {

// Product name, a hyphen and the desktop shell's short name.
inline constexpr const char* kUserAgent = "TARNIVElkos-chromium";

struct HttpSettings {
  std::string user_agent = kUserAgent;
  std::chrono::milliseconds connect_timeout{8000};
  // From the start of connecting until the reply body has been read.
  std::chrono::milliseconds total_timeout{35000};
  // A pooled connection idle longer than this is not reused.
  std::chrono::seconds idle_timeout{60};
};

enum class HttpMethod { get, post, put, patch, del };

// The one part "file" of a multipart upload; the bytes must outlive send().
struct FilePart {
  std::string file_name;
  std::span<const std::uint8_t> content;
};

struct HttpRequest {
  HttpMethod method = HttpMethod::get;
  std::string url;
  std::string bearer_token;           // empty: no Authorization header
  bool platform_header = true;        // "X-Client-Platform: desktop"
  std::optional<std::string> json_body;
  std::optional<FilePart> file;       // sent as multipart/form-data instead of a JSON body
};

struct HttpReply {
  std::uint16_t status = 0;
  std::string body;
};

class HttpTransport {
 public:
  explicit HttpTransport(const HttpSettings& settings);
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;
  ~HttpTransport();

  // Network with the client's description when no complete reply arrives (connect, TLS,
  // time limits, a body cut short, a URL that does not parse); any status is a reply.
  Result<HttpReply> send(const HttpRequest& request) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvallin::api
