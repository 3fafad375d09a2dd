#include "core/wallet/transfer/tron_protobuf.hpp"

namespace korvallin::wallet {
namespace {

constexpr std::uint64_t kVarint = 0;
constexpr std::uint64_t kLengthDelimited = 2;

std::optional<std::uint64_t> read_varint(std::span<const std::uint8_t>& in) {
  std::uint64_t value = 0;
  for (unsigned shift = 0; shift < 64; shift += 7) {
    if (in.empty()) return std::nullopt;
    const std::uint8_t byte = in.front();
    in = in.subspan(1);
    const std::uint64_t bits = byte & 0x7Fu;
    if (shift == 63 && bits > 1) return std::nullopt;  // past 64 bits
    value |= bits << shift;
    if ((byte & 0x80u) == 0) return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<ProtoField>> read_proto_fields(std::span<const std::uint8_t> message) {
  std::vector<ProtoField> fields;
  while (!message.empty()) {
    const auto key = read_varint(message);
    if (!key || (*key >> 3) == 0 || (*key >> 3) > 0x1FFFFFFFu) return std::nullopt;
    ProtoField field;
    field.number = static_cast<std::uint32_t>(*key >> 3);
    const std::uint64_t wire = *key & 0x7u;
    if (wire == kVarint) {
      const auto value = read_varint(message);
      if (!value) return std::nullopt;
      field.varint = *value;
    } else if (wire == kLengthDelimited) {
      const auto length = read_varint(message);
      if (!length || *length > message.size()) return std::nullopt;
      field.length_delimited = true;
      field.bytes = message.first(static_cast<std::size_t>(*length));
      message = message.subspan(static_cast<std::size_t>(*length));
    } else {
      return std::nullopt;
    }
    fields.push_back(field);
  }
  return fields;
}

}  // namespace korvallin::wallet
