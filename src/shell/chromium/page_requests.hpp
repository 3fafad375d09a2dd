// Answers for the page's paused requests: the app origin's assets and media, and links that leave it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/context.hpp"
#include "shell/http_response.hpp"

namespace korvallin::shell::chromium {

struct Fulfil {
  HttpResponse response;
};
// A top-level navigation away from the app: answered "204 No Content" so the page stays, and
// the link (if allowed) opened outside.
struct BlockNavigation {
  std::string url;
};
// Another origin's frame inside the page (the policy's frame sources decide): let it load.
struct LetThrough {};
// A media-cache file: disk work, done away from the thread that answers the page's calls.
struct ReadMedia {
  std::string encoded_path;  // after the media prefix
  std::optional<std::string> range;
  bool head_only = false;
};

using RequestDecision = std::variant<Fulfil, BlockNavigation, LetThrough, ReadMedia>;

struct RequestScope {
  const app::AppContext* context = nullptr;
  std::string app_origin;
  std::filesystem::path media_root;
  std::string top_frame_id;
};

// Decides one Fetch.requestPaused event (its params).
RequestDecision decide_request(const RequestScope& scope, const nlohmann::json& paused);

// Answers a ReadMedia decision (blocking file I/O).
HttpResponse read_media(const RequestScope& scope, const ReadMedia& read);

// The Fetch.fulfillRequest parameters for a response.
nlohmann::json fulfil_params(const std::string& request_id, const HttpResponse& response);

// The app's first document and the app files it names, as Fetch.fulfillRequest parameters without a
// request id, by URL: encoded while the browser starts, so its first requests are answered at once.
// Blocking (decompression and encoding).
std::vector<std::pair<std::string, std::string>> prepare_start_responses(const RequestScope& scope,
                                                                          std::string_view document_path);

// `prepared` (from prepare_start_responses) as the parameters of the request `request_id`.
std::string with_request_id(const std::string& request_id, std::string_view prepared);

}  // namespace korvallin::shell::chromium
