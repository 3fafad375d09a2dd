// Answers for the page's paused requests: the app origin's assets and media, and links that leave it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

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

using RequestDecision = std::variant<Fulfil, BlockNavigation, LetThrough>;

struct RequestScope {
  const app::AppContext* context = nullptr;
  std::string app_origin;
  std::filesystem::path media_root;
  std::string top_frame_id;
};

// Decides one Fetch.requestPaused event (its params).
RequestDecision decide_request(const RequestScope& scope, const nlohmann::json& paused);

// The Fetch.fulfillRequest parameters for a response.
nlohmann::json fulfil_params(const std::string& request_id, const HttpResponse& response);

}  // namespace korvallin::shell::chromium
