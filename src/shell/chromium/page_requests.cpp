#include "shell/chromium/page_requests.hpp"

#include <algorithm>
#include <cctype>

#include "core/encoding/base64.hpp"
#include "shell/media_files.hpp"

namespace korvallin::shell::chromium {
namespace {

using nlohmann::json;

std::optional<std::string_view> header(const json& headers, std::string_view name) {
  if (!headers.is_object()) return std::nullopt;
  for (const auto& [key, value] : headers.items()) {
    const bool same = std::ranges::equal(
        key, name, [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
    if (same && value.is_string()) return std::string_view(value.get_ref<const std::string&>());
  }
  return std::nullopt;
}

// The path of a URL of the app origin, without query and fragment.
std::string url_path(std::string_view url, std::string_view origin) {
  std::string_view rest = url.substr(origin.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() ? std::string("/") : std::string(rest);
}

RequestDecision serve_app(const RequestScope& scope, const json& request, const std::string& url) {
  const auto method = request.value("method", std::string("GET"));
  if (method != "GET" && method != "HEAD") return Fulfil{text_response(405, "method not allowed")};
  const std::string path = url_path(url, scope.app_origin);
  if (path.starts_with(kMediaPathPrefix)) {
    const auto range = header(request.value("headers", json::object()), "range");
    return ReadMedia{path.substr(kMediaPathPrefix.size()),
                     range ? std::optional<std::string>(*range) : std::nullopt, method == "HEAD"};
  }
  HttpResponse response;
  if (auto asset = scope.context->resolve_asset(path)) {
    response.headers.emplace_back("Content-Type", asset->mime);
    if (asset->csp) response.headers.emplace_back("Content-Security-Policy", *asset->csp);
    response.body = std::move(asset->body);
  } else {
    response = text_response(404, "not found");
  }
  if (method == "HEAD") response.body.clear();
  return Fulfil{std::move(response)};
}

}  // namespace

HttpResponse read_media(const RequestScope& scope, const ReadMedia& read) {
  auto response = serve_media_file(scope.media_root, read.encoded_path, read.range);
  if (read.head_only) response.body.clear();
  return response;
}

RequestDecision decide_request(const RequestScope& scope, const json& paused) {
  const json request = paused.value("request", json::object());
  const std::string url = request.value("url", std::string());
  const bool app_origin =
      url.starts_with(scope.app_origin) &&
      (url.size() == scope.app_origin.size() || std::string_view("/?#").contains(url[scope.app_origin.size()]));
  if (app_origin) return serve_app(scope, request, url);
  if (paused.value("frameId", std::string()) == scope.top_frame_id) return BlockNavigation{url};
  return LetThrough{};
}

json fulfil_params(const std::string& request_id, const HttpResponse& response) {
  json headers = json::array();
  for (const auto& [name, value] : response.headers) headers.push_back({{"name", name}, {"value", value}});
  return {{"requestId", request_id},
          {"responseCode", response.status},
          {"responseHeaders", std::move(headers)},
          {"body", encoding::base64_encode(response.body)}};
}

}  // namespace korvallin::shell::chromium
