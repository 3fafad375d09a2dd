#include "core/wallet/ton/contracts.hpp"

#include <sodium.h>

#include "core/encoding/base64.hpp"
#include "core/encoding/hex.hpp"
#include "core/wallet/ton/boc.hpp"
#include "core/wallet/ton/wallet_code.hpp"

namespace korvallin::wallet::ton {
namespace {

constexpr std::uint32_t kSignedRequestTag = 0x7369676e;
constexpr std::uint32_t kActionSendMsg = 0x0ec3c86d;
constexpr std::uint8_t kSendMode = 3;  // pay forwarding fees separately, ignore errors

// Runs each step in turn and stops at the first failure.
#define KV_TRY(expr) \
  if (auto tried = (expr); !tried) return std::unexpected(tried.error())

WalletResult<CellRef> decoded_code(std::expected<Bytes, std::string> bytes, std::string_view what) {
  if (!bytes) return internal_failure(std::string(what) + ": " + bytes.error());
  return parse_boc(*bytes);
}

// seqno 0, wallet id, key and an empty dictionary; v5 starts with "signatures allowed".
WalletResult<Cell> initial_data(const TonWalletParams& params, std::optional<bool> signatures_allowed) {
  CellBuilder data;
  if (signatures_allowed) data.store_bit(*signatures_allowed);
  data.store_uint(0, 32);
  data.store_uint(params.wallet_id, 32);
  data.store_bits(params.public_key);
  data.store_bit(false);
  return std::move(data).build();
}

WalletResult<Cell> state_init(WalletResult<CellRef> code, WalletResult<Cell> data) {
  if (!code) return std::unexpected(code.error());
  if (!data) return std::unexpected(data.error());
  CellBuilder b;
  b.store_uint(0b001, 3);
  KV_TRY(b.store_shared_ref(*code));
  b.store_bit(true);
  KV_TRY(b.store_ref(std::move(*data)));
  b.store_bit(false);
  return std::move(b).build();
}

TonAddress address_of(const TonWalletParams& params, const Cell& state) { return {params.workchain, cell_hash(state)}; }

WalletResult<TonAddress> address_from(const TonWalletParams& params, const WalletResult<Cell>& state) {
  if (!state) return std::unexpected(state.error());
  return address_of(params, *state);
}

std::array<std::uint8_t, crypto_sign_BYTES> sign(const SigningKey& key, const Hash& hash) {
  [[maybe_unused]] static const int sodium_ready = sodium_init();
  Secret<crypto_sign_SECRETKEYBYTES> expanded;
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
  crypto_sign_seed_keypair(public_key.data(), expanded.bytes.data(), key.bytes.data());
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, hash.data(), hash.size(), expanded.bytes.data());
  return signature;
}

// The external message to the wallet itself, with its state init unless it is deployed.
WalletResult<SignedTransfer> external_message(const TonWalletParams& params, WalletResult<Cell> state, bool deployed,
                                              Cell signed_request) {
  if (!state) return std::unexpected(state.error());
  CellBuilder b;
  b.store_uint(0b10, 2);
  b.store_address(std::nullopt);
  b.store_address(address_of(params, *state));
  KV_TRY(b.store_coins(0));
  if (deployed) {
    b.store_bit(false);
  } else {
    b.store_uint(0b11, 2);
    KV_TRY(b.store_ref(std::move(*state)));
  }
  b.store_bit(true);
  KV_TRY(b.store_ref(std::move(signed_request)));
  auto message = std::move(b).build();
  if (!message) return std::unexpected(message.error());
  auto boc = serialize_boc(*message);
  if (!boc) return std::unexpected(boc.error());
  return SignedTransfer{std::move(*boc), cell_hash(*message)};
}

}  // namespace

WalletResult<Cell> v4_state_init(const TonWalletParams& params) {
  return state_init(decoded_code(encoding::base64_decode(kWalletV4R2CodeBase64), "wallet code decode"),
                    initial_data(params, std::nullopt));
}

WalletResult<Cell> v5_state_init(const TonWalletParams& params) {
  return state_init(decoded_code(encoding::hex_decode(kWalletV5R1CodeHex), "wallet v5 code decode"),
                    initial_data(params, true));
}

WalletResult<TonAddress> v4_wallet_address(const TonWalletParams& params) {
  return address_from(params, v4_state_init(params));
}
WalletResult<TonAddress> v5_wallet_address(const TonWalletParams& params) {
  return address_from(params, v5_state_init(params));
}

WalletResult<Cell> build_message_cell(const OutgoingMessage& message) {
  CellBuilder b;
  b.store_bit(false);
  b.store_bit(true);
  b.store_bit(message.bounce);
  b.store_bit(false);
  b.store_address(std::nullopt);
  b.store_address(message.destination);
  KV_TRY(b.store_coins(message.amount));
  b.store_bit(false);
  KV_TRY(b.store_coins(0));
  KV_TRY(b.store_coins(0));
  b.store_uint(0, 64);
  b.store_uint(0, 32);
  b.store_bit(false);
  b.store_bit(message.body.has_value());
  if (message.body) KV_TRY(b.store_ref(*message.body));
  return std::move(b).build();
}

WalletResult<SignedTransfer> build_v5_transfer(const TonWalletParams& params, const SigningKey& key,
                                               std::uint32_t seqno, bool deployed, std::uint32_t valid_until,
                                               std::span<const OutgoingMessage> messages) {
  if (messages.empty()) return internal_failure("v5 transfer: no outgoing messages");
  if (messages.size() > 255) return internal_failure("v5 transfer: more than 255 out actions");
  auto list = CellBuilder().build();
  for (const OutgoingMessage& message : messages) {
    auto message_cell = build_message_cell(message);
    if (!message_cell) return std::unexpected(message_cell.error());
    CellBuilder action;
    action.store_uint(kActionSendMsg, 32);
    action.store_uint(kSendMode, 8);
    KV_TRY(action.store_ref(std::move(*message_cell)));
    auto content = std::move(action).build();
    if (!content) return std::unexpected(content.error());
    CellBuilder head;
    KV_TRY(head.store_ref(std::move(*list)));
    KV_TRY(head.append_cell(*content));
    list = std::move(head).build();
    if (!list) return std::unexpected(list.error());
  }
  CellBuilder request;
  request.store_uint(kSignedRequestTag, 32);
  request.store_uint(params.wallet_id, 32);
  request.store_uint(valid_until, 32);
  request.store_uint(seqno, 32);
  request.store_bit(true);
  KV_TRY(request.store_ref(std::move(*list)));
  request.store_bit(false);
  auto unsigned_request = std::move(request).build();
  if (!unsigned_request) return std::unexpected(unsigned_request.error());
  const auto signature = sign(key, cell_hash(*unsigned_request));
  CellBuilder signed_builder;
  KV_TRY(signed_builder.append_cell(*unsigned_request));
  signed_builder.store_bits(signature);
  auto signed_request = std::move(signed_builder).build();
  if (!signed_request) return std::unexpected(signed_request.error());
  return external_message(params, v5_state_init(params), deployed, std::move(*signed_request));
}

WalletResult<SignedTransfer> build_v4_transfer(const TonWalletParams& params, const SigningKey& key,
                                               std::uint32_t seqno, bool deployed, std::uint32_t valid_until,
                                               const OutgoingMessage& message) {
  auto message_cell = build_message_cell(message);
  if (!message_cell) return std::unexpected(message_cell.error());
  CellBuilder request;
  request.store_uint(params.wallet_id, 32);
  request.store_uint(valid_until, 32);
  request.store_uint(seqno, 32);
  request.store_uint(0, 8);
  request.store_uint(kSendMode, 8);
  KV_TRY(request.store_ref(std::move(*message_cell)));
  auto unsigned_request = std::move(request).build();
  if (!unsigned_request) return std::unexpected(unsigned_request.error());
  const auto signature = sign(key, cell_hash(*unsigned_request));
  CellBuilder signed_builder;
  signed_builder.store_bits(signature);
  KV_TRY(signed_builder.append_cell(*unsigned_request));
  auto signed_request = std::move(signed_builder).build();
  if (!signed_request) return std::unexpected(signed_request.error());
  return external_message(params, v4_state_init(params), deployed, std::move(*signed_request));
}

WalletResult<std::string> owner_address_stack(const TonAddress& owner) {
  CellBuilder b;
  b.store_address(owner);
  auto cell = std::move(b).build();
  if (!cell) return std::unexpected(cell.error());
  auto boc = serialize_boc(*cell);
  if (!boc) return std::unexpected(boc.error());
  return encoding::base64_encode(*boc);
}

WalletResult<TonAddress> parse_jetton_wallet_address(std::string_view base64) {
  const auto bytes = encoding::base64_decode(base64);
  if (!bytes) return internal_failure("jetton wallet address decode: " + bytes.error());
  const auto root = parse_boc(*bytes);
  if (!root) return std::unexpected(root.error());
  CellReader reader(**root);
  const auto address = reader.read_msg_address();
  if (!address) return std::unexpected(address.error());
  if (!*address) return internal_failure("get_wallet_address returned addr_none");
  return **address;
}

}  // namespace korvallin::wallet::ton
