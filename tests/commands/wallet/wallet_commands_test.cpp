// The wallet lifecycle commands through the host's real setup, on accounts signed in at the
// fake server or set from forged tokens.
#include <regex>

#include <gtest/gtest.h>

#include "command_host.hpp"
#include "core/encoding/base64.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;

const std::string kPhrase12 =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
const std::string kPhrase24 =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon art";

class WalletCommandsTest : public CommandHostTest {
 protected:
  // A session whose access token carries only `claims`, then a restart that loads it.
  void forge_session(const json& claims) {
    const auto part = [](const json& value) { return encoding::base64_encode(value.dump(), encoding::kBase64Url); };
    const std::string token = part({{"alg", "none"}}) + "." + part(claims) + ".sig";
    ASSERT_TRUE(open_store()->save_tokens({token, "refresh"}).has_value());
    restart();
  }

  std::filesystem::path accounts() const { return data_dir() / "wallet" / "accounts"; }
  std::string log_of(const std::string& dir_name) const {
    return read_bytes(accounts() / dir_name / "diagnostics" / "wallet.log");
  }
  // The log without its times.
  std::string events_of(const std::string& dir_name) const {
    return std::regex_replace(log_of(dir_name), std::regex(R"(\[\d+\] )"), "");
  }
  json status() { return ok("wallet_status"); }
};

TEST_F(WalletCommandsTest, ScopedCommandsNeedASessionAndCreateNothing) {
  const std::pair<const char*, json> scoped[] = {
      {"wallet_status", json::object()},
      {"wallet_generate_seed_preview", json::object()},
      {"wallet_create", {{"mode", "standard"}}},
      {"wallet_restore", {{"mode", "standard"}, {"mnemonic", kPhrase12}}},
      {"wallet_unlock", json::object()},
      {"wallet_ensure_unlocked", json::object()},
      {"wallet_acknowledge_transfer", json::object()},
      {"wallet_device_id", json::object()},
      {"wallet_get_address", {{"network", "ton"}, {"coin", "ton"}}},
  };
  for (const auto& [name, args] : scoped) {
    const auto answer = call(name, args);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.value, (json{{"kind", "unauthenticated"}, {"message", "not authenticated"}, {"status", 401},
                                  {"code", "unauthorized"}}))
        << name;
  }
  forge_session({{"name", "no id claim"}});
  EXPECT_EQ(error_of("wallet_status"), "unauthenticated");
  EXPECT_EQ(ok("wallet_biometric_available"), true);
  EXPECT_EQ(ok("wallet_lock"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "wallet"));
}

TEST_F(WalletCommandsTest, EnumTextsAreReadByteForByteBeforeTheSession) {
  const struct {
    const char* name;
    json args;
    std::string message;
  } cases[] = {
      {"wallet_create", {{"mode", "Standard"}}, "unknown wallet mode: Standard"},
      {"wallet_restore", {{"mode", "expert"}, {"mnemonic", kPhrase12}}, "unknown wallet mode: expert"},
      {"wallet_get_address", {{"network", "TON"}, {"coin", "ton"}}, "unknown network: TON"},
      {"wallet_get_address", {{"network", "trc"}, {"coin", "usdc"}}, "unknown coin: usdc"},
      {"wallet_get_address", {{"network", "eth"}, {"coin", "btc"}}, "unknown network: eth"},
  };
  for (const auto& c : cases) {
    const auto answer = call(c.name, c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value.dump(), json({{"kind", "internal"}, {"message", "internal wallet error: " + c.message}}).dump())
        << c.name;
  }
  EXPECT_FALSE(call("wallet_create", json::object()).ok);  // the argument is required
}

TEST_F(WalletCommandsTest, StandardWalletLifecycleAcrossRestarts) {
  login();
  EXPECT_EQ(status().dump(), R"({"exists":false,"mode":null,"unlocked":false})");
  EXPECT_EQ(ok("wallet_device_id"), nullptr);
  EXPECT_EQ(ok("wallet_create", {{"mode", "standard"}}), nullptr);
  EXPECT_EQ(status().dump(), R"({"exists":true,"mode":"standard","unlocked":true})");
  EXPECT_EQ(error_of("wallet_create", {{"mode", "standard"}}), "already_exists");
  EXPECT_EQ(error_of("wallet_generate_seed_preview"), "already_exists");

  const json ton = ok("wallet_get_address", {{"network", "ton"}, {"coin", "ton"}});
  EXPECT_EQ(ok("wallet_get_address", {{"network", "ton"}, {"coin", "usdt"}}), ton);
  const json trc = ok("wallet_get_address", {{"network", "trc"}, {"coin", "usdt"}});
  EXPECT_TRUE(ton.get<std::string>().starts_with("UQ"));
  EXPECT_TRUE(trc.get<std::string>().starts_with("T"));
  const json device = ok("wallet_device_id");
  EXPECT_EQ(device.get<std::string>().size(), 32u);

  restart();
  EXPECT_EQ(status().dump(), R"({"exists":true,"mode":"standard","unlocked":false})");
  const auto locked = call("wallet_get_address", {{"network", "ton"}, {"coin", "ton"}});
  EXPECT_EQ(locked.value.dump(), R"({"kind":"locked","message":"wallet is locked"})");
  EXPECT_EQ(ok("wallet_device_id"), device);
  EXPECT_EQ(ok("wallet_ensure_unlocked"), nullptr);
  EXPECT_EQ(ok("wallet_get_address", {{"network", "ton"}, {"coin", "ton"}}), ton);
  EXPECT_EQ(ok("wallet_lock"), nullptr);
  EXPECT_EQ(status()["unlocked"], false);
  EXPECT_EQ(ok("wallet_unlock"), nullptr);
  EXPECT_EQ(ok("wallet_get_address", {{"network", "trc"}, {"coin", "ton"}}), trc);
}

TEST_F(WalletCommandsTest, AdvancedCreateNeedsAFreshPreview) {
  forge_session({{"sub", "user@example.org"}});
  EXPECT_EQ(call("wallet_create", {{"mode", "advanced"}}).value.dump(),
            R"({"kind":"internal","message":"internal wallet error: advanced setup: no pending seed phrase"})");
  const json preview = ok("wallet_generate_seed_preview");
  ASSERT_EQ(preview["words"].size(), 12u);
  EXPECT_EQ(ok("wallet_create", {{"mode", "advanced"}}), nullptr);
  EXPECT_EQ(status().dump(), R"({"exists":true,"mode":"advanced","unlocked":false})");
  EXPECT_EQ(ok("wallet_ensure_unlocked"), nullptr);  // advanced: unlocked again

  EXPECT_EQ(ok("wallet_acknowledge_transfer"), nullptr);
  EXPECT_EQ(ok("wallet_acknowledge_transfer"), nullptr);
  EXPECT_EQ(status()["exists"], false);
  EXPECT_EQ(error_of("wallet_create", {{"mode", "advanced"}}), "internal");  // the phrase was used
  EXPECT_EQ(ok("wallet_ensure_unlocked"), nullptr);  // no wallet: nothing to do

  EXPECT_EQ(events_of("user%40example.org"),
            "INFO  wallet created (mode=Advanced)\n"
            "INFO  wallet unlocked\n"
            "INFO  wallet local state cleared (transferred to another device)\n"
            "INFO  wallet local state cleared (transferred to another device)\n");
}

TEST_F(WalletCommandsTest, RestoreChecksThePhrase) {
  forge_session({{"sub", "../escape"}});
  EXPECT_EQ(ok("wallet_restore", {{"mode", "standard"}, {"mnemonic", "\t" + kPhrase24 + "  \n"}}), nullptr);
  const json ton24 = ok("wallet_get_address", {{"network", "ton"}, {"coin", "ton"}});
  EXPECT_TRUE(std::filesystem::exists(accounts() / "..%2Fescape" / "wallet.vault"));

  forge_session({{"sub", "ann/2"}});
  const auto broken = kPhrase12.substr(0, kPhrase12.size() - 5) + "zoo";
  EXPECT_EQ(call("wallet_restore", {{"mode", "advanced"}, {"mnemonic", broken}}).value.dump(),
            R"({"kind":"invalid_mnemonic","message":"invalid mnemonic phrase"})");
  EXPECT_FALSE(std::filesystem::exists(accounts() / "ann%2F2" / "wallet.vault"));
  EXPECT_EQ(ok("wallet_restore", {{"mode", "advanced"}, {"mnemonic", kPhrase12}}), nullptr);
  EXPECT_NE(ok("wallet_get_address", {{"network", "ton"}, {"coin", "ton"}}), ton24);
  EXPECT_EQ(error_of("wallet_restore", {{"mode", "standard"}, {"mnemonic", kPhrase12}}), "already_exists");
}

TEST_F(WalletCommandsTest, UnlockFailuresReachThePageAndTheLog) {
  forge_session({{"sub", "carol"}});
  EXPECT_EQ(call("wallet_unlock").value.dump(),
            R"({"kind":"not_found","message":"wallet has not been created yet"})");
  EXPECT_EQ(ok("wallet_create", {{"mode", "standard"}}), nullptr);
  std::filesystem::remove(accounts() / "carol" / "wallet_meta.json");
  EXPECT_EQ(error_of("wallet_unlock"), "not_found");
  EXPECT_EQ(error_of("wallet_status"), "not_found");
  EXPECT_EQ(error_of("wallet_device_id"), "not_found");
  EXPECT_EQ(events_of("carol"),
            "WARN  unlock failed: wallet has not been created yet\n"
            "INFO  wallet created (mode=Standard)\n"
            "WARN  unlock failed: wallet has not been created yet\n");
  EXPECT_TRUE(std::regex_match(log_of("carol"), std::regex(R"((\[\d+\] (INFO |WARN ) [^\n]+\n)+)")));
}

}  // namespace
}  // namespace korvallin::testing
