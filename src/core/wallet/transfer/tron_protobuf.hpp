// A reader of the protobuf wire format, as much of it as TRON's transactions need: varint and
// length-delimited fields. Anything else (fixed-width fields, groups, a truncated or overlong
// varint, a length past the end) makes the whole message unreadable. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korvallin::wallet {

struct ProtoField {
  std::uint32_t number = 0;
  bool length_delimited = false;
  std::uint64_t varint = 0;              // a varint field's value
  std::span<const std::uint8_t> bytes;   // a length-delimited field's content
};

// The message's fields in wire order; none when it is not well formed.
std::optional<std::vector<ProtoField>> read_proto_fields(std::span<const std::uint8_t> message);

}  // namespace korvallin::wallet
