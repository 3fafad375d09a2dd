// Beginning and ending the account session on this computer: tokens, wallets, the local
// store's session data and the realtime link move together.
// Thread rules: any thread. No lock spans a sequence; each step takes only its service's lock.
#pragma once

#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/api/client.hpp"
#include "core/cache/local_store.hpp"
#include "core/wallet/wallet_service.hpp"
#include "error.hpp"

namespace korvallin::session {

// The realtime link's start and stop, filled by the setup hook; an empty function is skipped.
struct SessionHooks {
  std::function<void()> start_realtime;  // starts the link unless it runs already
  std::function<void()> stop_realtime;
};

// A sign-in reply as the page may see it: "tokens"."refresh_token" and "tokens"."access_token"
// removed, because neither token ever reaches page script.
nlohmann::json without_session_tokens(nlohmann::json reply);

class Session {
 public:
  Session(std::shared_ptr<api::ApiClient> api, std::shared_ptr<WalletService> wallet,
          std::shared_ptr<cache::LocalStore> store, SessionHooks hooks);

  // A sign-in reply's "tokens" pair is stored, every wallet locked and the realtime link
  // started; a local store that held another user's data is emptied first, as is one whose owner
  // is not recorded, unless the saved sign-in it ran with was this user's. Other "auth response
  // missing tokens", or the store's Cache error, changes nothing. A token file that cannot be
  // written does not fail the sign-in: the pair is kept in memory (see ApiClient::set_tokens).
  Result<void> apply_auth_reply(const nlohmann::json& reply);

  // At start-up: a stored session of another user than the local store's data empties the store
  // (a token file that could not be replaced or deleted brings back an earlier account).
  Result<void> hold_store_for_session();

  // Stops the link, locks the wallets, empties the store's session tables, clears the
  // tokens. A store failure (Cache) stops the sequence with the tokens kept. A token file that
  // cannot be deleted ends the session in this process but fails with Other, in Russian,
  // since the next start would sign in with it.
  Result<void> local_sign_out();

 private:
  std::shared_ptr<api::ApiClient> api_;
  std::shared_ptr<WalletService> wallet_;
  std::shared_ptr<cache::LocalStore> store_;
  SessionHooks hooks_;
};

}  // namespace korvallin::session
