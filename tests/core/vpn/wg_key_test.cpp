#include "core/vpn/wg_key.hpp"

#include <gtest/gtest.h>

#include "secure_fixture.hpp"

namespace korvallin::vpn {
namespace {

using namespace korvallin::testing;

// RFC 7748 section 6.1, Alice's key pair.
const std::string kAlicePrivate = "dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo=";
const std::string kAlicePublic = "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=";

class WgKeyTest : public ::testing::Test {
 protected:
  TempDir dir;
  NoKeyringEnv no_keyring{dir.path()};
  DataProtector protector = *DataProtector::open({.key_file = dir.path() / "protection.key"});
  std::filesystem::path data = dir.path() / "data";
  std::filesystem::path key_file = data / "vpn_wg_private.key";
};

TEST_F(WgKeyTest, MakesOneSealedKeyAndKeepsIt) {
  auto first = load_or_create_wg_key(data, protector);
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_EQ(first->private_key.size(), 44u);
  const std::string stored = read_bytes(key_file);
  EXPECT_TRUE(DataProtector::is_sealed(stored));
  EXPECT_EQ(stored.find(first->private_key), std::string::npos);
  EXPECT_EQ(file_mode(key_file), 0600u);
  auto second = load_or_create_wg_key(data, protector);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->private_key, first->private_key);
  EXPECT_EQ(second->public_key, first->public_key);
}

TEST_F(WgKeyTest, PlainFileIsAcceptedAndSealedInItsPlace) {
  std::filesystem::create_directories(data);
  write_bytes(key_file, "  " + kAlicePrivate + "\n");
  auto pair = load_or_create_wg_key(data, protector);
  ASSERT_TRUE(pair) << pair.error().display();
  EXPECT_EQ(pair->private_key, kAlicePrivate);
  EXPECT_EQ(pair->public_key, kAlicePublic);
  EXPECT_TRUE(DataProtector::is_sealed(read_bytes(key_file)));
  EXPECT_EQ(load_or_create_wg_key(data, protector)->public_key, kAlicePublic);
}

TEST_F(WgKeyTest, BadFilesFailAndStayUntouched) {
  struct Case {
    const char* name;
    std::string content;
    std::string error;
  };
  const Case cases[] = {
      {"31 bytes", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==", "vpn key invalid length"},
      {"33 bytes", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "vpn key invalid length"},
      {"empty", "", "vpn key invalid length"},
      {"only whitespace", " \n\t", "vpn key invalid length"},
      {"no padding", "dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo", "vpn key decode: length is not a multiple of 4"},
      {"trailing bits set", "dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCp=", "vpn key decode: non-canonical trailing bits"},
      {"not UTF-8", "\xff\xfe\x00garbage", "vpn key decode: length is not a multiple of 4"},
  };
  std::filesystem::create_directories(data);
  for (const auto& c : cases) {
    for (const bool sealed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (sealed ? ", sealed" : ", plain"));
      const std::string stored = sealed ? *protector.seal(c.content) : c.content;
      write_bytes(key_file, stored);
      auto pair = load_or_create_wg_key(data, protector);
      ASSERT_FALSE(pair);
      EXPECT_EQ(pair.error().display(), c.error);
      EXPECT_EQ(read_bytes(key_file), stored);
    }
  }
}

TEST_F(WgKeyTest, KeySealedForAnotherUserFails) {
  TempDir other_dir;
  auto other = DataProtector::open({.key_file = other_dir.path() / "other.key"});
  ASSERT_TRUE(other);
  std::filesystem::create_directories(data);
  const std::string sealed = *other->seal(kAlicePrivate);
  write_bytes(key_file, sealed);
  EXPECT_FALSE(load_or_create_wg_key(data, protector));
  EXPECT_EQ(read_bytes(key_file), sealed);
}

}  // namespace
}  // namespace korvallin::vpn
