#include "core/wallet/transfer/tron_transaction_check.hpp"

#include <algorithm>

#include <openssl/sha.h>

#include "core/encoding/hex.hpp"
#include "core/wallet/ton/chain_request.hpp"
#include "core/wallet/transfer/tron_protobuf.hpp"

namespace korvallin::wallet {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Fields = std::vector<ProtoField>;

// Transaction.raw fields, Transaction.Contract fields and the two contract types we send.
constexpr std::uint32_t kRawContract = 11;
constexpr std::uint32_t kRawFeeLimit = 18;
constexpr std::uint32_t kContractType = 1;
constexpr std::uint32_t kContractParameter = 2;
constexpr std::uint32_t kAnyValue = 2;
constexpr std::uint64_t kTransferContract = 1;
constexpr std::uint64_t kTriggerSmartContract = 31;
constexpr std::uint8_t kTransferSelector[] = {0xa9, 0x05, 0x9c, 0xbb};  // transfer(address,uint256)

// The one field with `number`; none when it is missing, repeated or of the other wire type.
std::optional<ProtoField> single(const Fields& fields, std::uint32_t number, bool length_delimited) {
  std::optional<ProtoField> found;
  for (const ProtoField& field : fields) {
    if (field.number != number) continue;
    if (found || field.length_delimited != length_delimited) return std::nullopt;
    found = field;
  }
  return found;
}

bool bytes_equal(Bytes a, Bytes b) { return std::ranges::equal(a, b); }

// 32 bytes big-endian holding `value`.
std::array<std::uint8_t, 32> word(Uint128 value) {
  std::array<std::uint8_t, 32> out{};
  for (int i = 31; i >= 16; --i) {
    out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
  return out;
}

bool transfer_matches(const Fields& value, const ExpectedTronTransfer& expected) {
  const auto owner = single(value, 1, true);
  const auto to = single(value, 2, true);
  const auto amount = single(value, 3, false);
  return owner && to && amount && value.size() == 3 && bytes_equal(owner->bytes, expected.owner) &&
         bytes_equal(to->bytes, expected.to) && Uint128{amount->varint} == expected.amount;
}

bool trigger_matches(const Fields& value, const ExpectedTronTransfer& expected) {
  const auto owner = single(value, 1, true);
  const auto contract = single(value, 2, true);
  const auto data = single(value, 4, true);
  // call_value (3) is written only when it is not 0; no other field may ride along.
  const bool only_known = std::ranges::all_of(value, [](const ProtoField& f) { return f.number >= 1 && f.number <= 4; });
  const auto call_value = std::ranges::find(value, 3u, &ProtoField::number);
  if (!owner || !contract || !data || !only_known) return false;
  if (call_value != value.end() && (call_value->length_delimited || call_value->varint != 0)) return false;
  std::vector<std::uint8_t> want(std::begin(kTransferSelector), std::end(kTransferSelector));
  want.insert(want.end(), 12, 0);
  want.insert(want.end(), expected.to.begin() + 1, expected.to.end());
  const auto amount = word(expected.amount);
  want.insert(want.end(), amount.begin(), amount.end());
  return bytes_equal(owner->bytes, expected.owner) && bytes_equal(contract->bytes, *expected.token) &&
         bytes_equal(data->bytes, want);
}

bool raw_matches(Bytes raw, const ExpectedTronTransfer& expected) {
  const auto fields = read_proto_fields(raw);
  if (!fields) return false;
  const auto contract = single(*fields, kRawContract, true);
  if (!contract) return false;
  const auto contract_fields = read_proto_fields(contract->bytes);
  if (!contract_fields) return false;
  const auto type = single(*contract_fields, kContractType, false);
  const auto parameter = single(*contract_fields, kContractParameter, true);
  if (!type || !parameter) return false;
  const auto any = read_proto_fields(parameter->bytes);
  if (!any) return false;
  const auto value_bytes = single(*any, kAnyValue, true);
  if (!value_bytes) return false;
  const auto value = read_proto_fields(value_bytes->bytes);
  if (!value) return false;
  const auto fee_limit = single(*fields, kRawFeeLimit, false);
  if (!expected.token) return type->varint == kTransferContract && transfer_matches(*value, expected);
  return type->varint == kTriggerSmartContract && fee_limit && fee_limit->varint == kTrc20FeeLimitSun &&
         trigger_matches(*value, expected);
}

}  // namespace

WalletResult<void> check_node_transaction(const nlohmann::json& transaction, std::string_view txid,
                                          const ExpectedTronTransfer& expected) {
  const auto mismatch = [] { return rpc_failure("node returned a transaction that does not match the request"); };
  const auto hex = transaction.is_object() ? transaction.find("raw_data_hex") : transaction.end();
  if (hex == transaction.end() || !hex->is_string()) return mismatch();
  const auto raw = encoding::hex_decode(hex->get_ref<const std::string&>());
  const auto id = encoding::hex_decode(txid);
  if (!raw || !id || id->size() != SHA256_DIGEST_LENGTH) return mismatch();
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(raw->data(), raw->size(), digest.data());
  if (!bytes_equal(digest, *id) || !raw_matches(*raw, expected)) return mismatch();
  return {};
}

}  // namespace korvallin::wallet
