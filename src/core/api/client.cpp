#include "core/api/client.hpp"

#include "core/api/api_error.hpp"
#include "core/api/json_member.hpp"
#include "core/api/json_reply.hpp"
#include "core/api/token_claims.hpp"

namespace korvallin::api {
namespace {

std::string without_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

Result<std::string> json_text(const nlohmann::json& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(AppError::serialization(e.what()));
  }
}

bool is_unauthorized(const AppError& e) {
  const auto* api = e.get<ApiFailure>();
  return e.is<UnauthenticatedError>() || (api != nullptr && api->status == 401);
}

}  // namespace

ApiClient::ApiClient(std::string base_url, std::shared_ptr<TokenStore> token_store, const HttpSettings& http)
    : base_url_(without_trailing_slashes(std::move(base_url))),
      http_(http),
      token_store_(std::move(token_store)),
      tokens_(token_store_->load_tokens()) {}

std::string ApiClient::access_token() const {
  std::lock_guard lock(tokens_mu_);
  return tokens_.access_token;
}

std::string ApiClient::refresh_token() const {
  std::lock_guard lock(tokens_mu_);
  return tokens_.refresh_token;
}

bool ApiClient::has_session() const {
  std::lock_guard lock(tokens_mu_);
  return !tokens_.access_token.empty() && !tokens_.refresh_token.empty();
}

std::pair<std::string, std::uint64_t> ApiClient::access_with_epoch() const {
  std::lock_guard lock(tokens_mu_);
  return {tokens_.access_token, epoch_};
}

std::uint64_t ApiClient::epoch() const {
  std::lock_guard lock(tokens_mu_);
  return epoch_;
}

Result<void> ApiClient::set_tokens(Tokens tokens) {
  {
    std::lock_guard lock(tokens_mu_);
    tokens_ = tokens;
    ++epoch_;
  }
  return token_store_->save_tokens(tokens);
}

void ApiClient::clear_tokens() {
  {
    std::lock_guard lock(tokens_mu_);
    tokens_ = Tokens{};
    ++epoch_;
  }
  token_store_->clear_token_file();
}

std::optional<std::string> ApiClient::user_id_from_token() const { return user_id_from_access_token(access_token()); }

std::string ApiClient::url(std::string_view path) const {
  std::string out = base_url_;
  out.append("/api/v1").append(path);
  return out;
}

Result<HttpReply> ApiClient::send(const ApiRequest& request, std::string bearer, bool platform_header) const {
  HttpRequest http;
  http.method = request.method;
  http.url = url(request.path);
  http.bearer_token = std::move(bearer);
  http.platform_header = platform_header;
  if (request.body) {
    auto text = json_text(*request.body);
    if (!text) return std::unexpected(text.error());
    http.json_body = std::move(*text);
  }
  return http_.send(http);
}

Result<nlohmann::json> ApiClient::send_with_token(const ApiRequest& request, const std::string& token) const {
  auto reply = send(request, token, true);
  if (!reply) return std::unexpected(reply.error());
  return read_json_response(*reply);
}

Result<nlohmann::json> ApiClient::with_renewal(
    const std::function<Result<nlohmann::json>(const std::string&)>& attempt) {
  const auto [token, sent_epoch] = access_with_epoch();
  if (token.empty()) return std::unexpected(AppError::unauthenticated());
  auto first = attempt(token);
  if (first || !is_unauthorized(first.error())) return first;

  // Concurrent 401s share one renewal, so a server that rotates refresh tokens does not
  // see the same refresh token twice.
  auto renewed = renewals_.run(sent_epoch, [this] { return epoch(); }, [this] { return refresh_tokens(); });
  if (!renewed) return std::unexpected(renewed.error());
  const auto again = access_token();
  if (again.empty()) return std::unexpected(AppError::unauthenticated());  // signed out meanwhile
  return attempt(again);
}

Result<nlohmann::json> ApiClient::request(const ApiRequest& request) {
  return with_renewal([&](const std::string& token) { return send_with_token(request, token); });
}

Result<RawReply> ApiClient::send_raw(const ApiRequest& request) const {
  auto reply = send(request, {}, true);
  if (!reply) return std::unexpected(reply.error());
  auto body = parse_body(reply->body);
  if (!body) return std::unexpected(body.error());
  return RawReply{reply->status, std::move(*body)};
}

Result<nlohmann::json> ApiClient::request_public(const ApiRequest& request) const {
  auto reply = send_raw(request);
  if (!reply) return std::unexpected(reply.error());
  if (!is_success(reply->status)) return std::unexpected(api_error_from_body(reply->status, reply->body));
  return std::move(reply->body);
}

Result<void> ApiClient::refresh_tokens() {
  const auto refresh = refresh_token();
  if (refresh.empty()) return std::unexpected(AppError::unauthenticated());
  const ApiRequest renewal{.method = HttpMethod::post, .path = "/auth/refresh",
                           .body = nlohmann::json{{"refresh_token", refresh}}};
  auto reply = send(renewal, {}, false);
  if (!reply) return std::unexpected(reply.error());
  const auto value = read_json_response(*reply);
  if (!value) return std::unexpected(AppError::unauthenticated());
  auto renewed = tokens_in_reply(*value);
  if (renewed.access_token.empty() || renewed.refresh_token.empty()) {
    return std::unexpected(AppError::unauthenticated());
  }
  return set_tokens(std::move(renewed));
}

Result<nlohmann::json> ApiClient::upload_multipart(const std::string& token, const std::string& file_name,
                                                   std::span<const std::uint8_t> content) const {
  HttpRequest upload;
  upload.method = HttpMethod::post;
  upload.url = url("/uploads");
  upload.bearer_token = token;
  upload.platform_header = false;
  upload.file = FilePart{file_name, content};
  auto reply = http_.send(upload);
  if (!reply) return std::unexpected(reply.error());
  return read_json_response(*reply);
}

Tokens tokens_in_reply(const nlohmann::json& reply) {
  const auto* tokens = member(reply, "tokens");
  if (tokens == nullptr) return {};
  return Tokens{string_member(*tokens, "access_token"), string_member(*tokens, "refresh_token")};
}

std::shared_ptr<ApiClient> new_api_client(std::string base_url, std::shared_ptr<TokenStore> token_store,
                                          const HttpSettings& http) {
  return std::make_shared<ApiClient>(std::move(base_url), std::move(token_store), http);
}

}  // namespace korvallin::api
