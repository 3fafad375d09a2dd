// The relay road: the server is told of the transfer (prepare), the wallet signs it with its own
// keys, the server takes the signed transfer (submit) and broadcasts it, and the status is polled
// every 500 ms until a hash comes, the server reports a failure or 180 s from the start of the
// send have passed; each request is cut to what is left of them. Once the signed transfer was
// sent, a lost answer (a dropped connection, a 5xx, a body that is no JSON) never ends it as
// failed: it may have gone out, and a second send would pay twice. The pauses are timer waits and
// the deadline reads a monotonic clock, both injectable for tests.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/api/client.hpp"
#include "core/wallet/domain/records.hpp"
#include "core/wallet/service/account_wallet.hpp"
#include "core/wallet/ton/chain_config.hpp"
#include "error.hpp"

namespace korvallin::wallet {

inline constexpr std::chrono::milliseconds kRelayPollPause{500};
inline constexpr std::chrono::seconds kRelayDeadline{180};
// An unknown submit is sent again after this pause, then after twice the previous one, up to the cap.
inline constexpr std::chrono::milliseconds kRelayResendPause{1000};
inline constexpr std::chrono::milliseconds kRelayResendPauseCap{30000};

inline constexpr std::string_view kRelayTreasuryText = "На сервисном кошельке недостаточно TON для комиссии.";
inline constexpr std::string_view kRelayStillProcessingText =
    "Перевод ещё обрабатывается сервером. Проверьте баланс и историю через минуту.";
// The deadline passed before the signed transfer was sent: nothing went out.
inline constexpr std::string_view kRelayOutOfTimeText = "Сервер не успел принять перевод. Перевод не отправлен.";

struct RelayRequest {
  WalletNetwork network = WalletNetwork::kTon;
  WalletCoin coin = WalletCoin::kNative;
  std::string context;  // "chat" or "wallet"
  std::string to_address;
  std::string amount;
  std::optional<std::string> memo;
};

struct RelayTiming {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  RetryWait wait = timer_wait;
};

// The hash, or none when the relay declines (the caller decides what follows), or the failure.
// After the submit was sent the only failures are the relay's "failed" status, its word that it
// holds nothing (after an unknown submit: a resend refused with a 4xx that read it, or a status
// 404) and, when no hash came, the still-processing text.
boost::asio::awaitable<Result<std::optional<std::string>>> relay_transfer(api::ApiClient& client,
                                                                         const ChainConfigs& chains,
                                                                         const AccountWallet& wallet,
                                                                         RelayRequest request,
                                                                         RelayTiming timing = {});

}  // namespace korvallin::wallet
