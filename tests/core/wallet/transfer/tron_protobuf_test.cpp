// The protobuf reader on hand-made messages: what it reads and every malformed input it refuses.
#include <gtest/gtest.h>

#include "core/encoding/hex.hpp"
#include "core/wallet/transfer/tron_protobuf.hpp"

namespace korvallin::testing {
namespace {

using wallet::read_proto_fields;

std::vector<std::uint8_t> bytes(std::string_view hex) { return encoding::hex_decode(hex).value(); }

TEST(TronProtobuf, ReadsVarintAndLengthDelimitedFieldsInWireOrder) {
  // 1: "ab", 3: 300, 18: 100000000 (a two-byte key), 11: empty, 1: 0xffffffffffffffff.
  const auto message = bytes("0a02616218ac02900180c2d72f5a0008ffffffffffffffffff01");
  const auto fields = read_proto_fields(message);
  ASSERT_TRUE(fields.has_value());
  ASSERT_EQ(fields->size(), 5u);
  EXPECT_TRUE((*fields)[0].length_delimited);
  EXPECT_EQ(std::string((*fields)[0].bytes.begin(), (*fields)[0].bytes.end()), "ab");
  EXPECT_EQ((*fields)[1].number, 3u);
  EXPECT_EQ((*fields)[1].varint, 300u);
  EXPECT_EQ((*fields)[2].number, 18u);
  EXPECT_EQ((*fields)[2].varint, 100000000u);
  EXPECT_EQ((*fields)[3].number, 11u);
  EXPECT_TRUE((*fields)[3].bytes.empty());
  EXPECT_EQ((*fields)[4].varint, UINT64_MAX);
  EXPECT_TRUE(read_proto_fields({}).has_value());
}

TEST(TronProtobuf, RefusesEveryMalformedMessage) {
  for (const char* hex : {
           "0a036162",                  // length past the end
           "18ac",                      // varint cut short
           "09" "0000000000000000",     // fixed64
           "0d" "00000000",             // fixed32
           "0b0c",                      // group
           "00" "01",                   // field number 0
           "08ffffffffffffffffff02",    // a varint past 64 bits
           "08ffffffffffffffffffff01",  // eleven varint bytes
       }) {
    EXPECT_FALSE(read_proto_fields(bytes(hex)).has_value()) << hex;
  }
}

}  // namespace
}  // namespace korvallin::testing
