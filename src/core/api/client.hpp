// The one client of the server's REST API: base URL, shared connections, the session's
// token pair and its renewal. Thread rules: every method may be called from any thread at
// once; network methods are awaited and hold no thread. The pair's mutex is held only to
// read or replace the pair, never across network or file work. Nothing here writes a log.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/api/http_transport.hpp"
#include "core/async/async_lock.hpp"
#include "core/secure/token_store.hpp"
#include "error.hpp"

namespace korvallin::api {

struct ApiRequest {
  HttpMethod method = HttpMethod::get;
  std::string path;  // below "/api/v1"; build it with api_path so every value is form-encoded
  std::optional<nlohmann::json> body;  // sent as compact JSON when present
  // A tighter bound than the client's own total limit, for a caller with a deadline of its own.
  std::optional<std::chrono::milliseconds> time_limit{};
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

// Names one signed-in session: it changes at every sign-in and sign-out, never at a renewal.
using SessionId = std::uint64_t;

class ApiClient {
 public:
  using Attempt = std::function<boost::asio::awaitable<Result<nlohmann::json>>(const std::string& token)>;

  // Loads the stored pair; trailing "/" are removed from `base_url`. Never fails.
  ApiClient(boost::asio::any_io_executor executor, std::string base_url, std::shared_ptr<TokenStore> token_store,
            const HttpSettings& http = {});

  const std::string& base_url() const { return base_url_; }

  std::string access_token() const;
  std::string refresh_token() const;
  // Both tokens non-empty.
  bool has_session() const;
  SessionId session() const;
  // A sign-in: replaces the pair in memory, then saves it; a failed save (Other "write tokens: {}")
  // leaves the new pair in memory and the previous file as it was, and is told once (see
  // on_tokens_unsaved).
  Result<void> set_tokens(Tokens tokens);
  // A sign-out: empties the pair in memory and deletes the token file. A file that cannot be
  // deleted fails with Other "delete tokens: {}"; its deletion is tried again at every change
  // and at exit.
  Result<void> clear_tokens();
  std::optional<std::string> user_id_from_token() const;
  // Writes a pair that an earlier save could not write; called at every change and at exit.
  void retry_unsaved_tokens();
  // Called once per session, off the token lock, when a new or renewed pair could not be written:
  // the next start would then not find it unless a later write succeeds. Set once at start-up.
  void on_tokens_unsaved(std::function<void()> notify);

  // Authenticated: Unauthenticated without an access token (nothing sent); on 401 one
  // renewal shared with concurrent callers, then one resend. With `pinned`, a session other
  // than that one answers Unauthenticated and nothing is sent with its token.
  boost::asio::awaitable<Result<nlohmann::json>> request(const ApiRequest& request,
                                                         std::optional<SessionId> pinned = std::nullopt);
  // The renewal rule of `request` around any authenticated attempt (such as an upload).
  boost::asio::awaitable<Result<nlohmann::json>> with_renewal(const Attempt& attempt,
                                                              std::optional<SessionId> pinned = std::nullopt);
  // One authenticated attempt with `token`; no renewal.
  boost::asio::awaitable<Result<nlohmann::json>> send_with_token(const ApiRequest& request,
                                                                 const std::string& token) const;
  // Without a token; a status outside 2xx becomes Api (whatever its body), a 2xx body that is
  // not JSON Serialization.
  boost::asio::awaitable<Result<nlohmann::json>> request_public(const ApiRequest& request) const;
  // Without a token; any status is answered. A 2xx body that is not JSON is Serialization; the
  // body of another status that is not JSON reads as null.
  boost::asio::awaitable<Result<RawReply>> send_raw(const ApiRequest& request) const;
  // The access token and the version of the pair it belongs to.
  std::pair<std::string, std::uint64_t> access_with_epoch() const;
  // One renewal of the pair of version `epoch`, shared with every caller that met the same pair:
  // nothing runs when the pair was replaced since. Unauthenticated when the refresh token is
  // missing or refused (401, 403); Network or Api when the server cannot answer it.
  boost::asio::awaitable<Result<void>> renew(std::uint64_t epoch);
  // POST "/uploads" as multipart part "file"; no renewal (use with_renewal).
  boost::asio::awaitable<Result<nlohmann::json>> upload_multipart(const std::string& token,
                                                                  const std::string& file_name,
                                                                  std::span<const std::uint8_t> content) const;

  // Cancels every request in flight (Network) and every later one; writes an unsaved pair.
  void shutdown(std::chrono::milliseconds limit);

 private:
  struct Failure {
    std::uint64_t epoch = 0;
    std::uint64_t flight = 0;
    AppError error;
  };

  std::string url(std::string_view path) const;
  boost::asio::awaitable<Result<HttpReply>> send(const ApiRequest& request, const std::string& bearer,
                                                 bool platform_header) const;
  boost::asio::awaitable<Result<void>> refresh_tokens();
  // Stores a renewed pair only while the session that asked for it is still the current one.
  Result<void> store_renewed(SessionId asked, Tokens tokens);
  // Brings the token file up to the pair in memory when it lags behind.
  Result<void> persist();

  const std::string base_url_;
  const std::chrono::milliseconds total_timeout_;
  const HttpTransport http_;
  const std::shared_ptr<TokenStore> token_store_;
  async::AsyncLock renewal_;            // one renewal at a time
  std::mutex persist_mu_;               // orders the file writes; taken before tokens_mu_, never inside it
  std::uint64_t flights_ = 0;           // guarded by tokens_mu_; renewals finished
  std::optional<Failure> last_failure_;  // guarded by tokens_mu_
  mutable std::mutex tokens_mu_;
  Tokens tokens_;              // guarded by tokens_mu_
  std::uint64_t epoch_ = 0;    // guarded by tokens_mu_; advanced whenever the pair is replaced
  SessionId session_ = 0;      // guarded by tokens_mu_; advanced at every sign-in and sign-out
  bool unsaved_ = false;       // guarded by tokens_mu_; the file lags behind memory
  SessionId unsaved_told_ = 0;  // guarded by tokens_mu_; the session last told about it (0: none)
  std::function<void()> notify_unsaved_;  // set before any request
};

// The reply's "tokens"."access_token" and "tokens"."refresh_token" when they are strings;
// "" for each one that is missing or of another type.
Tokens tokens_in_reply(const nlohmann::json& reply);

// The setup hook's constructor of the one client.
std::shared_ptr<ApiClient> new_api_client(boost::asio::any_io_executor executor, std::string base_url,
                                          std::shared_ptr<TokenStore> token_store, const HttpSettings& http = {});

}  // namespace korvallin::api
