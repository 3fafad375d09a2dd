#include "core/wallet/domain/addresses.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace korvallin::wallet {
namespace {

using testing::hex;

const std::string kDocBounceable = "EQDKbjIcfM6ezt8KjKJJLshZJJSqX7XOA4ff-W72r5gqPrHF";
const std::string kDocNonBounceable = "UQDKbjIcfM6ezt8KjKJJLshZJJSqX7XOA4ff-W72r5gqPuwA";
const std::string kUsdtMaster = "EQCxE6mUtQJKFnGfaROTKOt1lZbDiiX1kCixRv7Nw2Id_sDs";

bool invalid(const WalletResult<TonAddress>& parsed) {
  return !parsed && parsed.error().kind() == WalletError::Kind::kInvalidAddress;
}

TEST(TonAddresses, FormatAndParseTheUserFriendlyForm) {
  const TonAddress doc = parse_friendly_address(kDocBounceable).value();
  EXPECT_EQ(parse_friendly_address(kDocNonBounceable).value(), doc);
  EXPECT_EQ(format_friendly_address(doc, true, false), kDocBounceable);
  EXPECT_EQ(format_friendly_address(doc, false, false), kDocNonBounceable);
  EXPECT_EQ(raw_address_text(parse_friendly_address(kUsdtMaster).value()),
            testing::load_fixture("wallet_fixture.json")["usdt_master_raw"].get<std::string>());

  TonAddress master{.workchain = -1};
  master.hash.fill(0x33);
  EXPECT_TRUE(format_friendly_address(master, true, false).starts_with("Ef"));
  EXPECT_TRUE(format_friendly_address(doc, true, true).starts_with("kQ"));
  for (const bool bounceable : {true, false}) {
    for (const bool test_only : {true, false}) {
      const std::string text = format_friendly_address(master, bounceable, test_only);
      EXPECT_EQ(text.size(), 48u);
      EXPECT_EQ(parse_friendly_address(text).value(), master);  // tags 0x11, 0x51, 0x91 and 0xD1
    }
  }
  std::string standard = format_friendly_address(master, true, false);
  for (char& c : standard) c = c == '-' ? '+' : c == '_' ? '/' : c;
  EXPECT_EQ(parse_friendly_address(standard + "==").value(), master);
}

TEST(TonAddresses, RefuseBadUserFriendlyAndRawTexts) {
  std::string changed = kDocBounceable;
  changed[10] = changed[10] == 'A' ? 'B' : 'A';
  for (const std::string& text : {changed, kDocBounceable.substr(1), " " + kDocBounceable, kDocBounceable + "AAAA",
                                  std::string("EQDKbjIcfM6ezt8KjKJJLshZJJSqX7XOA4ff*W72r5gqPrHF"), std::string()}) {
    EXPECT_TRUE(invalid(parse_friendly_address(text))) << text;
  }

  const std::string hash(64, 'a');
  EXPECT_EQ(parse_raw_address("-1:" + hash)->workchain, -1);
  EXPECT_EQ(parse_raw_address("+0:" + std::string(64, 'A'))->workchain, 0);
  EXPECT_EQ(parse_raw_address("-128:" + hash)->workchain, -128);
  EXPECT_EQ(raw_address_text(parse_raw_address("0:" + std::string(64, 'F')).value()), "0:" + std::string(64, 'f'));
  for (const std::string& text : {"128:" + hash, ":" + hash, "-:" + hash, "0x:" + hash, "0:" + hash.substr(1),
                                  "0:" + hash.substr(2), "0" + hash, "0:" + hash + "00", "99999999999:" + hash}) {
    EXPECT_TRUE(invalid(parse_raw_address(text))) << text;
  }
}

TEST(TronAddresses, Base58CheckRoundTripAndRefusals) {
  // The USDT TRC-20 contract and two published pairs of the hex and Base58Check forms.
  const std::pair<const char*, const char*> known[] = {
      {"TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t", "41a614f803b6fd780986a42c78ec9c7f77e6ded13c"},
      {"TNPeeaaFB7K9cmo4uQpcU32zGK8G1NYqeL", "418840e6c55b9ada326d211d818c34a994aeced808"},
      {"TPY1jv2wrnEHpQAxfQ7BbpyKsDQRZTYDPX", "4194cdf62db7f02319ec3b9a4009ba60854a896072"},
  };
  for (const auto& [text, bytes] : known) {
    const TronAddress address = decode_tron_address(text).value();
    EXPECT_EQ(hex(address), bytes);
    EXPECT_EQ(encode_tron_address(address), text);
  }
  const TronAddress usdt = decode_tron_address(known[0].first).value();

  auto refused = [](std::string_view text) {
    const auto decoded = decode_tron_address(text);
    return !decoded && decoded.error().kind() == WalletError::Kind::kInvalidAddress;
  };
  EXPECT_TRUE(refused("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6u"));  // checksum
  EXPECT_TRUE(refused("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6"));
  EXPECT_TRUE(refused("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj0t"));  // 0 is not in the alphabet
  EXPECT_TRUE(refused(""));
  // A valid Base58Check text of 21 bytes whose first byte is not 0x41.
  TronAddress other = usdt;
  other[0] = 0x00;
  EXPECT_TRUE(refused(encode_tron_address(other)));
  EXPECT_TRUE(refused(std::string(200, '2')));
}

}  // namespace
}  // namespace korvallin::wallet
