// The one client of the server's REST API: base URL, shared connections, the session's
// token pair and its renewal. Thread rules: every method may be called from any thread at
// once; network methods block the calling thread. The pair's mutex is held only to copy or
// replace the pair, never across network or file work. Nothing here writes a log.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/api/http_transport.hpp"
#include "core/api/renewal_gate.hpp"
#include "core/secure/token_store.hpp"
#include "error.hpp"

namespace korvallin::api {

struct ApiRequest {
  HttpMethod method = HttpMethod::get;
  std::string path;  // below "/api/v1"; build it with api_path so every value is form-encoded
  std::optional<nlohmann::json> body;  // sent as compact JSON when present
};

inline ApiRequest without_body(HttpMethod method, std::string path) {
  return {.method = method, .path = std::move(path), .body = std::nullopt};
}
inline ApiRequest get(std::string path) { return without_body(HttpMethod::get, std::move(path)); }
inline ApiRequest del(std::string path) { return without_body(HttpMethod::del, std::move(path)); }
inline ApiRequest with_body(HttpMethod method, std::string path, nlohmann::json body) {
  return {.method = method, .path = std::move(path), .body = std::move(body)};
}
inline ApiRequest post(std::string path, nlohmann::json body) {
  return with_body(HttpMethod::post, std::move(path), std::move(body));
}

// A reply whose status the caller judges itself.
struct RawReply {
  std::uint16_t status = 0;
  nlohmann::json body;
};

class ApiClient {
 public:
  // Loads the stored pair; trailing "/" are removed from `base_url`. Never fails.
  ApiClient(std::string base_url, std::shared_ptr<TokenStore> token_store, const HttpSettings& http = {});

  const std::string& base_url() const { return base_url_; }

  std::string access_token() const;
  std::string refresh_token() const;
  // Both tokens non-empty.
  bool has_session() const;
  // Replaces the pair in memory, then saves it; a failed save (Other "write tokens: {}")
  // leaves the new pair in memory.
  Result<void> set_tokens(Tokens tokens);
  // Empties the pair in memory, then deletes the token file.
  void clear_tokens();
  std::optional<std::string> user_id_from_token() const;

  // Authenticated: Unauthenticated without an access token (nothing sent); on 401 one
  // renewal shared with concurrent callers, then one resend.
  Result<nlohmann::json> request(const ApiRequest& request);
  // The renewal rule of `request` around any authenticated attempt (such as an upload).
  Result<nlohmann::json> with_renewal(const std::function<Result<nlohmann::json>(const std::string&)>& attempt);
  // One authenticated attempt with `token`; no renewal.
  Result<nlohmann::json> send_with_token(const ApiRequest& request, const std::string& token) const;
  // Without a token; a status outside 2xx becomes Api, a non-JSON body Serialization.
  Result<nlohmann::json> request_public(const ApiRequest& request) const;
  // Without a token; any status is answered, a non-JSON body is Serialization.
  Result<RawReply> send_raw(const ApiRequest& request) const;
  // POST "/auth/refresh" with the refresh token; Unauthenticated when it is missing or refused,
  // leaving the pair as it was; Network when the server cannot be reached.
  Result<void> refresh_tokens();
  // POST "/uploads" as multipart part "file"; no renewal (use with_renewal).
  Result<nlohmann::json> upload_multipart(const std::string& token, const std::string& file_name,
                                          std::span<const std::uint8_t> content) const;

 private:
  std::pair<std::string, std::uint64_t> access_with_epoch() const;
  std::uint64_t epoch() const;
  std::string url(std::string_view path) const;
  Result<HttpReply> send(const ApiRequest& request, std::string bearer, bool platform_header) const;

  const std::string base_url_;
  const HttpTransport http_;
  const std::shared_ptr<TokenStore> token_store_;
  RenewalGate renewals_;
  mutable std::mutex tokens_mu_;
  Tokens tokens_;              // guarded by tokens_mu_
  std::uint64_t epoch_ = 0;    // guarded by tokens_mu_; advanced whenever the pair is replaced
};

// The reply's "tokens"."access_token" and "tokens"."refresh_token" when they are strings;
// "" for each one that is missing or of another type.
Tokens tokens_in_reply(const nlohmann::json& reply);

// The setup hook's constructor of the one client.
std::shared_ptr<ApiClient> new_api_client(std::string base_url, std::shared_ptr<TokenStore> token_store,
                                          const HttpSettings& http = {});

}  // namespace korvallin::api
