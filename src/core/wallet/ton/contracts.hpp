// The wallet v4r2 and v5r1 contracts: state, address, and the signed external messages
// that order them to send; the jetton master's get_wallet_address argument and answer.
#pragma once

#include <string>
#include <string_view>

#include "core/wallet/secret.hpp"
#include "core/wallet/ton/cell.hpp"

namespace korvallin::wallet::ton {

inline constexpr std::uint32_t kV4WalletId = 698983191;   // 0x29A9A317
inline constexpr std::uint32_t kV5WalletId = 2147483409;  // 0x7FFFFF11

struct TonWalletParams {
  std::array<std::uint8_t, 32> public_key{};
  std::uint32_t wallet_id = 0;
  std::int8_t workchain = 0;
};

struct OutgoingMessage {
  TonAddress destination;
  Uint128 amount = 0;  // nanotons
  bool bounce = true;
  std::optional<Cell> body;
};

struct SignedTransfer {
  Bytes boc;
  Hash message_hash{};
};

using SigningKey = Secret<32>;  // the Ed25519 secret seed

WalletResult<Cell> v4_state_init(const TonWalletParams& params);
WalletResult<Cell> v5_state_init(const TonWalletParams& params);
WalletResult<TonAddress> v4_wallet_address(const TonWalletParams& params);
WalletResult<TonAddress> v5_wallet_address(const TonWalletParams& params);

WalletResult<Cell> build_message_cell(const OutgoingMessage& message);

// `deployed` false attaches the state init, so the transfer also deploys the wallet.
WalletResult<SignedTransfer> build_v5_transfer(const TonWalletParams& params, const SigningKey& key,
                                               std::uint32_t seqno, bool deployed, std::uint32_t valid_until,
                                               std::span<const OutgoingMessage> messages);
WalletResult<SignedTransfer> build_v4_transfer(const TonWalletParams& params, const SigningKey& key,
                                               std::uint32_t seqno, bool deployed, std::uint32_t valid_until,
                                               const OutgoingMessage& message);

// Standard Base64 of a one-cell bag holding the address.
WalletResult<std::string> owner_address_stack(const TonAddress& owner);
WalletResult<TonAddress> parse_jetton_wallet_address(std::string_view base64);

}  // namespace korvallin::wallet::ton
