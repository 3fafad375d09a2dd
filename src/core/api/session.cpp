#include "core/api/session.hpp"

namespace korvallin::api {
namespace {

void run(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace

nlohmann::json without_session_tokens(nlohmann::json reply) {
  if (reply.is_object()) {
    const auto tokens = reply.find("tokens");
    if (tokens != reply.end() && tokens->is_object()) {
      tokens->erase("refresh_token");
      tokens->erase("access_token");
    }
  }
  return reply;
}

Session::Session(std::shared_ptr<ApiClient> api, std::shared_ptr<WalletService> wallet,
                 std::shared_ptr<cache::LocalStore> store, SessionHooks hooks)
    : api_(std::move(api)), wallet_(std::move(wallet)), store_(std::move(store)), hooks_(std::move(hooks)) {}

Result<void> Session::apply_auth_reply(const nlohmann::json& reply) {
  auto pair = tokens_in_reply(reply);
  if (pair.access_token.empty() || pair.refresh_token.empty()) {
    return std::unexpected(AppError::other("auth response missing tokens"));
  }
  // A pair that cannot be written still begins the session: it stays in memory, is written again
  // at each change and at exit, and the page is told. The previous file is left as it was.
  (void)api_->set_tokens(std::move(pair));
  wallet_->lock_all();
  run(hooks_.start_realtime);
  return {};
}

Result<void> Session::local_sign_out() {
  run(hooks_.stop_realtime);
  wallet_->lock_all();
  auto cleared = store_->clear_session_data();
  if (!cleared) return cleared;
  api_->clear_tokens();
  return {};
}

}  // namespace korvallin::api
