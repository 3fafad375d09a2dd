#include "commands/wallet.hpp"

#include "commands/wallet_frame.hpp"
#include "core/wallet/service/wallet_lifecycle.hpp"
#include "dispatch/args.hpp"

namespace korvallin::commands {
namespace {

using dispatch::params;
using dispatch::arg::str;
using wallet::AccountWallet;
using Answer = boost::asio::awaitable<Result<Json>>;

// The account scope: the signed-in account's id, then its wallet record.
template <class F>
Result<Json> with_account(api::ApiClient& client, WalletService& service, F work) {
  auto id = wallet_account_id(client);
  if (!id) return std::unexpected(id.error());
  auto account = service.account_wallet_dir(*id);
  if (!account) return std::unexpected(AppError::wallet(account.error()));
  return as_command_result(work(**account));
}

Result<Json> acknowledged(WalletResult<void> done) {
  if (!done) return std::unexpected(AppError::wallet(std::move(done.error())));
  return Json(nullptr);
}

// Work that may run Argon2id goes to the wallet service's pool, with the account id and the
// lock epoch taken before it.
template <class F>
Answer on_pool_for_account(api::ApiClient& client, WalletService& service, F& work) {
  auto account = wallet_account(client, service);
  if (!account) co_return std::unexpected(account.error());
  auto run = [&] { return work(account->id, account->epoch); };
  auto done = co_await on_wallet_pool(service, run);
  co_return acknowledged(std::move(done));
}

Answer create_command(api::ApiClient& client, WalletService& service, std::string mode_text) {
  auto mode = parse_wallet_mode(mode_text);
  if (!mode) co_return std::unexpected(AppError::wallet(mode.error()));
  auto work = [&service, mode = *mode](const std::string& id, std::uint64_t epoch) {
    return wallet::create(service, id, mode, epoch);
  };
  co_return co_await on_pool_for_account(client, service, work);
}

Answer restore_command(api::ApiClient& client, WalletService& service, std::string mode_text, std::string phrase) {
  auto mode = parse_wallet_mode(mode_text);
  if (!mode) co_return std::unexpected(AppError::wallet(mode.error()));
  auto work = [&](const std::string& id, std::uint64_t epoch) { return wallet::restore(service, id, *mode, phrase, epoch); };
  auto answer = co_await on_pool_for_account(client, service, work);
  wipe_secret(phrase);
  co_return answer;
}

Answer unlock_command(api::ApiClient& client, WalletService& service) {
  auto work = [&service](const std::string& id, std::uint64_t epoch) { return wallet::unlock(service, id, epoch); };
  co_return co_await on_pool_for_account(client, service, work);
}

Answer ensure_unlocked_command(api::ApiClient& client, WalletService& service) {
  auto work = [&service](const std::string& id, std::uint64_t epoch) { return ensure_unlocked(service, id, epoch); };
  co_return co_await on_pool_for_account(client, service, work);
}

Result<Json> address_command(api::ApiClient& client, WalletService& service, const std::string& network_text,
                             const std::string& coin_text) {
  auto network = parse_wallet_network(network_text);
  if (!network) return std::unexpected(AppError::wallet(network.error()));
  auto coin = parse_wallet_coin(coin_text);
  if (!coin) return std::unexpected(AppError::wallet(coin.error()));
  auto id = wallet_account_id(client);
  if (!id) return std::unexpected(id.error());
  auto address = wallet::get_address(service, *id, *network, *coin);
  if (!address) return std::unexpected(AppError::wallet(address.error()));
  return Json(std::move(*address));
}

Result<Json> device_id_command(api::ApiClient& client, WalletService& service) {
  auto id = wallet_account_id(client);
  if (!id) return std::unexpected(id.error());
  auto device = wallet_device_dir_id(service, *id);
  if (!device) return std::unexpected(AppError::wallet(device.error()));
  return *device ? Json(std::move(**device)) : Json(nullptr);
}

}  // namespace

void register_wallet(dispatch::Dispatcher& d, api::ApiClient& client, WalletService& service) {
  d.task("wallet_status", params(), [&client, &service] {
    return with_account(client, service, [](const AccountWallet& account) -> WalletResult<Json> {
      auto status = account.status();
      if (!status) return std::unexpected(status.error());
      return status->to_json();
    });
  });
  d.task("wallet_biometric_available", params(), [] { return Result<Json>(Json(true)); });
  d.task("wallet_generate_seed_preview", params(), [&client, &service] {
    return with_account(client, service, [](AccountWallet& account) -> WalletResult<Json> {
      auto words = account.generate_seed_preview();
      if (!words) return std::unexpected(words.error());
      wallet::SeedPreview preview{std::move(*words)};
      Json answer = preview.to_json();
      wallet::wipe_words(preview.words);
      return answer;
    });
  });
  d.task("wallet_create", params(str("mode")),
         [&client, &service](std::string mode) { return create_command(client, service, std::move(mode)); });
  d.task("wallet_restore", params(str("mode"), str("mnemonic")),
         [&client, &service](std::string mode, std::string mnemonic) {
           return restore_command(client, service, std::move(mode), std::move(mnemonic));
         });
  d.task("wallet_unlock", params(), [&client, &service] { return unlock_command(client, service); });
  d.task("wallet_lock", params(), [&service] {
    service.lock_all();
    return Result<Json>(Json(nullptr));
  });
  d.task("wallet_ensure_unlocked", params(),
         [&client, &service] { return ensure_unlocked_command(client, service); });
  d.task("wallet_acknowledge_transfer", params(), [&client, &service] {
    return with_account(client, service, [](AccountWallet& account) -> WalletResult<Json> {
      if (auto cleared = account.clear_local_wallet(); !cleared) return std::unexpected(cleared.error());
      return Json(nullptr);
    });
  });
  d.task("wallet_device_id", params(), [&client, &service] { return device_id_command(client, service); });
  d.task("wallet_get_address", params(str("network"), str("coin")),
         [&client, &service](const std::string& network, const std::string& coin) {
           return address_command(client, service, network, coin);
         });
}

}  // namespace korvallin::commands
