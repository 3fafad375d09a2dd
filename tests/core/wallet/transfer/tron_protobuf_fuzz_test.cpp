// Edits of a TRON transfer's raw data: the reader must answer every one with fields or with
// nothing, and every field it gives (nested messages too) must lie inside the input it was given.
#include <gtest/gtest.h>

#include <random>

#include "core/wallet/transfer/tron_protobuf.hpp"
#include "fuzz_mutation.hpp"

namespace korvallin::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put_varint(Bytes& out, std::uint64_t v) {
  for (; v >= 0x80; v >>= 7) out.push_back(static_cast<std::uint8_t>(v | 0x80));
  out.push_back(static_cast<std::uint8_t>(v));
}

Bytes varint_field(std::uint32_t number, std::uint64_t v) {
  Bytes out;
  put_varint(out, number << 3);
  put_varint(out, v);
  return out;
}

Bytes bytes_field(std::uint32_t number, const Bytes& content) {
  Bytes out;
  put_varint(out, (number << 3) | 2);
  put_varint(out, content.size());
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The shape of a TRX transfer's raw data: block reference, expiry, the contract with its owner,
// recipient and amount, the time stamp.
Bytes transfer_raw_data() {
  const Bytes owner(21, 0x41), to(21, 0x42);
  const std::string type_url = "type.googleapis.com/protocol.TransferContract";
  const Bytes transfer = joined({bytes_field(1, owner), bytes_field(2, to), varint_field(3, 2'000'000)});
  const Bytes parameter = joined({bytes_field(1, Bytes(type_url.begin(), type_url.end())), bytes_field(2, transfer)});
  const Bytes contract = joined({varint_field(1, 1), bytes_field(2, parameter)});
  return joined({bytes_field(1, {0xab, 0xcd}), bytes_field(4, Bytes(8, 0x11)), varint_field(8, 1'700'000'060'000),
                 bytes_field(11, contract), varint_field(14, 1'700'000'000'000)});
}

// Reads `message` and every length-delimited field that is itself a message, checking spans.
void read_nested(std::span<const std::uint8_t> message, std::span<const std::uint8_t> input, int depth) {
  const auto fields = wallet::read_proto_fields(message);
  if (!fields || depth > 8) return;
  for (const auto& field : *fields) {
    ASSERT_NE(field.number, 0u);
    if (!field.length_delimited) continue;
    ASSERT_GE(field.bytes.data(), input.data());
    ASSERT_LE(field.bytes.data() + field.bytes.size(), input.data() + input.size());
    read_nested(field.bytes, input, depth + 1);
  }
}

TEST(TronProtobufFuzz, EveryEditIsReadWithinTheInputOrRefused) {
  const Bytes seed = transfer_raw_data();
  ASSERT_TRUE(wallet::read_proto_fields(seed).has_value());
  std::mt19937_64 rng(0x7204);
  for (std::size_t i = 0; i < fuzz_case_count(20'000); ++i) {
    const Bytes message = mutate(seed, rng);
    // An exact-size heap copy, so any read past the end is caught by the sanitizer build.
    const auto input = std::make_unique<std::uint8_t[]>(message.size());
    std::copy(message.begin(), message.end(), input.get());
    const std::span<const std::uint8_t> view(input.get(), message.size());
    read_nested(view, view, 0);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace korvallin::testing
