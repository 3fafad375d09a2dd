#include "shell/chromium/page_requests.hpp"

#include <algorithm>
#include <cctype>
#include <regex>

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

namespace {

// The app origin's paths a document names in src and href attributes (relative to the origin's root).
std::vector<std::string> named_paths(std::string_view html) {
  static const std::regex attribute(R"re((?:src|href)="([^"]+)")re");
  std::vector<std::string> paths;
  for (std::cregex_iterator it(html.data(), html.data() + html.size(), attribute), end; it != end; ++it) {
    std::string_view value(html.data() + it->position(1), static_cast<std::size_t>(it->length(1)));
    if (value.contains(':') || value.starts_with("/") || value.starts_with("#")) continue;
    if (value.starts_with("./")) value.remove_prefix(2);
    std::string path = "/" + std::string(value);
    if (std::ranges::find(paths, path) == paths.end()) paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> prepare_start_responses(const RequestScope& scope,
                                                                          std::string_view document_path) {
  auto document = scope.context->resolve_asset(std::string(document_path));
  if (!document) return {};
  std::vector<std::string> paths = named_paths(document->body);
  paths.insert(paths.begin(), std::string(document_path));
  std::vector<std::pair<std::string, std::string>> prepared;
  for (const auto& path : paths) {
    const std::string url = scope.app_origin + path;
    const auto decision = decide_request(scope, json{{"request", {{"url", url}, {"method", "GET"}}}});
    const auto* fulfil = std::get_if<Fulfil>(&decision);
    if (fulfil == nullptr || fulfil->response.status != 200) continue;
    json params = fulfil_params("", fulfil->response);
    params.erase("requestId");
    prepared.emplace_back(url, params.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  return prepared;
}

std::string with_request_id(const std::string& request_id, std::string_view prepared) {
  std::string params = "{\"requestId\":" + json(request_id).dump();
  if (prepared.size() > 2) params.append(",");
  params.append(prepared.substr(1));
  return params;
}

}  // namespace korvallin::shell::chromium
