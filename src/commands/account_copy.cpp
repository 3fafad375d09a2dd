#include "commands/account_copy.hpp"

namespace korvallin::commands {

Mirror store_account_copy(std::string key, bool as_user) {
  return [key = std::move(key), as_user](cache::LocalStore& store, cache::StoreGeneration gen,
                                         const nlohmann::json& reply) -> Result<void> {
    if (auto stored = store.kv_put(gen, key, reply); !stored) return stored;
    return as_user ? store.upsert_user(gen, reply) : Result<void>{};
  };
}

Answer account_read(api::ApiClient& api, cache::LocalStore& store, boost::asio::any_io_executor pool,
                    api::ApiRequest request, std::string key, bool as_user) {
  auto stored_copy = [key](const cache::LocalStore& s, AppError request_error) -> Result<Json> {
    auto copy = s.kv_get(key);
    if (!copy) return std::unexpected(copy.error());
    if (!*copy) return std::unexpected(std::move(request_error));
    return Json(std::move(**copy));
  };
  return exchange(api, store, std::move(pool), std::move(request),
                  {.mirror = store_account_copy(key, as_user), .offline = stored_copy, .offline_on_any_failure = true});
}

}  // namespace korvallin::commands
