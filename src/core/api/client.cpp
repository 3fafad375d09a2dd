#include "core/api/client.hpp"

#include <algorithm>

#include "core/api/api_error.hpp"
#include "core/api/json_member.hpp"
#include "core/api/json_reply.hpp"
#include "core/api/token_claims.hpp"

namespace korvallin::api {
namespace {

namespace asio = boost::asio;

// An upload ends after this long without progress rather than after a fixed total: a 50 MiB file
// needs more than 35 s on any link slower than about 12 Mbit/s.
constexpr std::chrono::seconds kUploadStallLimit{35};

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

// A repeated POST is harmless only when the server drops the copy by its "client_local_id".
bool may_resend(const ApiRequest& request) {
  switch (request.method) {
    case HttpMethod::get:
    case HttpMethod::head:
    case HttpMethod::put:
    case HttpMethod::del: return true;
    case HttpMethod::patch: return false;
    case HttpMethod::post: return request.body && member(*request.body, "client_local_id") != nullptr;
  }
  return false;
}

}  // namespace

ApiClient::ApiClient(asio::any_io_executor executor, std::string base_url, std::shared_ptr<TokenStore> token_store,
                     const HttpSettings& http)
    : base_url_(without_trailing_slashes(std::move(base_url))),
      total_timeout_(http.total_timeout),
      http_(std::move(executor), http),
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

SessionId ApiClient::session() const {
  std::lock_guard lock(tokens_mu_);
  return session_;
}

std::pair<std::string, std::uint64_t> ApiClient::access_with_epoch() const {
  std::lock_guard lock(tokens_mu_);
  return {tokens_.access_token, epoch_};
}

Result<void> ApiClient::set_tokens(Tokens tokens) {
  {
    std::lock_guard lock(tokens_mu_);
    tokens_ = std::move(tokens);
    ++epoch_;
    ++session_;
    unsaved_ = true;
  }
  return persist();
}

Result<void> ApiClient::clear_tokens() {
  {
    std::lock_guard lock(tokens_mu_);
    tokens_ = Tokens{};
    ++epoch_;
    ++session_;
    unsaved_ = true;
  }
  return persist();
}

void ApiClient::retry_unsaved_tokens() { (void)persist(); }

Result<void> ApiClient::persist() {
  // Writes land in the order of the changes: each one writes the pair current when it starts,
  // so a slower write never puts an older pair over a newer one. The pair's own lock is free
  // meanwhile, so requests keep reading it while the file is flushed.
  std::lock_guard writing(persist_mu_);
  Tokens pair;
  std::uint64_t epoch = 0;
  {
    std::lock_guard lock(tokens_mu_);
    if (!unsaved_) return {};
    pair = tokens_;
    epoch = epoch_;
  }
  const bool signed_out = pair.access_token.empty() && pair.refresh_token.empty();
  Result<void> saved = signed_out ? token_store_->clear_token_file() : token_store_->save_tokens(pair);
  std::unique_lock lock(tokens_mu_);
  if (epoch_ != epoch) return saved;  // changed meanwhile: the change's own write follows
  unsaved_ = !saved.has_value();
  // A sign-out that could not delete the file is answered to the command that asked for it.
  const bool tell = unsaved_ && !signed_out && unsaved_told_ != session_ && notify_unsaved_;
  if (tell) unsaved_told_ = session_;
  lock.unlock();
  if (tell) notify_unsaved_();
  return saved;
}

Result<void> ApiClient::store_renewed(SessionId asked, Tokens tokens) {
  {
    // Checked under the lock that replaces the pair, so a sign-out while the renewal was on the
    // wire is never undone by its reply.
    std::lock_guard lock(tokens_mu_);
    if (session_ != asked) return std::unexpected(AppError::unauthenticated());
    tokens_ = std::move(tokens);
    ++epoch_;
    unsaved_ = true;
  }
  // The old refresh token is spent: a pair that cannot be written stays in memory and is
  // written again at the next change or at exit.
  (void)persist();
  return {};
}

void ApiClient::on_tokens_unsaved(std::function<void()> notify) {
  std::lock_guard lock(tokens_mu_);
  notify_unsaved_ = std::move(notify);
}

std::optional<std::string> ApiClient::user_id_from_token() const { return user_id_from_access_token(access_token()); }

std::string ApiClient::url(std::string_view path) const {
  std::string out = base_url_;
  out.append("/api/v1").append(path);
  return out;
}

asio::awaitable<Result<HttpReply>> ApiClient::send(const ApiRequest& request, const std::string& bearer,
                                                   bool platform_header) const {
  HttpRequest http;
  http.method = request.method;
  http.url = url(request.path);
  http.bearer_token = bearer;
  http.platform_header = platform_header;
  http.may_resend = may_resend(request);
  // libcurl reads a limit of 0 as none.
  if (request.time_limit) {
    http.time_limit = std::max(std::min(*request.time_limit, total_timeout_), std::chrono::milliseconds(1));
  }
  if (request.body) {
    auto text = json_text(*request.body);
    if (!text) co_return std::unexpected(text.error());
    http.json_body = std::move(*text);
  }
  co_return co_await http_.send(http);
}

asio::awaitable<Result<nlohmann::json>> ApiClient::send_with_token(const ApiRequest& request,
                                                                   const std::string& token) const {
  auto reply = co_await send(request, token, true);
  if (!reply) co_return std::unexpected(reply.error());
  co_return read_json_response(*reply);
}

asio::awaitable<Result<nlohmann::json>> ApiClient::with_renewal(const Attempt& attempt,
                                                                std::optional<SessionId> pinned) {
  auto current = [&]() -> std::pair<std::string, std::uint64_t> {
    std::lock_guard lock(tokens_mu_);
    if (pinned && *pinned != session_) return {};
    return {tokens_.access_token, epoch_};
  };
  const auto first_pair = current();
  if (first_pair.first.empty()) co_return std::unexpected(AppError::unauthenticated());
  auto first = co_await attempt(first_pair.first);
  if (first || !is_unauthorized(first.error())) co_return first;

  // Concurrent 401s share one renewal, so a server that rotates refresh tokens does not
  // see the same refresh token twice.
  auto renewed = co_await renew(first_pair.second);
  if (!renewed) co_return std::unexpected(renewed.error());
  const auto again = current();
  if (again.first.empty()) co_return std::unexpected(AppError::unauthenticated());  // signed out meanwhile
  co_return co_await attempt(again.first);
}

asio::awaitable<Result<nlohmann::json>> ApiClient::request(const ApiRequest& request, std::optional<SessionId> pinned) {
  const Attempt attempt = [this, &request](const std::string& token) { return send_with_token(request, token); };
  co_return co_await with_renewal(attempt, pinned);
}

asio::awaitable<Result<RawReply>> ApiClient::send_raw(const ApiRequest& request) const {
  const std::string no_token;
  auto reply = co_await send(request, no_token, true);
  if (!reply) co_return std::unexpected(reply.error());
  // The status comes first: an error page from a proxy (HTML, a 502) is that status, not a
  // reply that cannot be read.
  auto body = parse_body(reply->body);
  if (!body && is_success(reply->status)) co_return std::unexpected(body.error());
  co_return RawReply{reply->status, std::move(body).value_or(nlohmann::json())};
}

asio::awaitable<Result<nlohmann::json>> ApiClient::request_public(const ApiRequest& request) const {
  auto reply = co_await send_raw(request);
  if (!reply) co_return std::unexpected(reply.error());
  if (!is_success(reply->status)) co_return std::unexpected(api_error_from_body(reply->status, reply->body));
  co_return std::move(reply->body);
}

asio::awaitable<Result<void>> ApiClient::renew(std::uint64_t sent_epoch) {
  std::uint64_t flights_seen = 0;
  {
    std::lock_guard lock(tokens_mu_);
    flights_seen = flights_;
  }
  auto one_at_a_time = co_await renewal_.lock();
  {
    std::lock_guard lock(tokens_mu_);
    if (epoch_ != sent_epoch) co_return Result<void>{};  // replaced already: renewed, or signed in or out
    // A renewal of this very pair failed while this caller waited: its outcome is shared.
    if (last_failure_ && last_failure_->epoch == sent_epoch && last_failure_->flight > flights_seen) {
      co_return std::unexpected(last_failure_->error);
    }
  }
  auto outcome = co_await refresh_tokens();
  std::lock_guard lock(tokens_mu_);
  ++flights_;
  if (!outcome) last_failure_ = Failure{sent_epoch, flights_, outcome.error()};
  co_return outcome;
}

asio::awaitable<Result<void>> ApiClient::refresh_tokens() {
  std::string refresh;
  SessionId asked = 0;
  {
    std::lock_guard lock(tokens_mu_);
    refresh = tokens_.refresh_token;
    asked = session_;
  }
  if (refresh.empty()) co_return std::unexpected(AppError::unauthenticated());
  const ApiRequest renewal{.method = HttpMethod::post, .path = "/auth/refresh",
                           .body = nlohmann::json{{"refresh_token", refresh}}};
  const std::string no_token;
  auto reply = co_await send(renewal, no_token, false);
  if (!reply) co_return std::unexpected(reply.error());
  // Only a refused refresh token ends the session; a server that cannot answer now does not.
  if (reply->status == 401 || reply->status == 403) co_return std::unexpected(AppError::unauthenticated());
  auto value = read_json_response(*reply);
  if (!value) co_return std::unexpected(value.error());
  auto renewed = tokens_in_reply(*value);
  if (renewed.access_token.empty() || renewed.refresh_token.empty()) {
    co_return std::unexpected(AppError::unauthenticated());
  }
  co_return store_renewed(asked, std::move(renewed));
}

asio::awaitable<Result<nlohmann::json>> ApiClient::upload_multipart(const std::string& token,
                                                                    const std::string& file_name,
                                                                    std::span<const std::uint8_t> content) const {
  HttpRequest upload;
  upload.method = HttpMethod::post;
  upload.url = url("/uploads");
  upload.bearer_token = token;
  upload.platform_header = false;
  upload.file = FilePart{file_name, content};
  upload.may_resend = false;
  upload.stall_limit = kUploadStallLimit;
  auto reply = co_await http_.send(upload);
  if (!reply) co_return std::unexpected(reply.error());
  co_return read_json_response(*reply);
}

void ApiClient::shutdown(std::chrono::milliseconds limit) {
  http_.shutdown(limit);
  retry_unsaved_tokens();
}

Tokens tokens_in_reply(const nlohmann::json& reply) {
  const auto* tokens = member(reply, "tokens");
  if (tokens == nullptr) return {};
  return Tokens{string_member(*tokens, "access_token"), string_member(*tokens, "refresh_token")};
}

std::shared_ptr<ApiClient> new_api_client(asio::any_io_executor executor, std::string base_url,
                                          std::shared_ptr<TokenStore> token_store, const HttpSettings& http) {
  return std::make_shared<ApiClient>(std::move(executor), std::move(base_url), std::move(token_store), http);
}

}  // namespace korvallin::api
