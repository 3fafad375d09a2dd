// The server backup and the backup code through the host's real setup against the fake server:
// what reaches the server, what stays on the device, and every refusal before a request.
#include <cctype>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "command_host.hpp"
#include "core/encoding/base64.hpp"
#include "core/wallet/service/backup_blob.hpp"

namespace korvallin::testing {
namespace {

using nlohmann::json;

const std::string kPhrase = "pass artist pottery enable foil fatigue pencil crystal produce grace hill gadget";
const std::string kOtherPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
const std::string kPhrase24 =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon art";
const std::string kPassword = "абвгдежз";  // 8 letters, 16 bytes

std::vector<std::string> words_of(const std::string& phrase) {
  std::vector<std::string> words;
  std::istringstream in(phrase);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

void collect_strings(const json& value, std::vector<std::string>& out) {
  if (value.is_string()) out.push_back(value.get<std::string>());
  if (value.is_structured()) {
    for (const auto& [key, item] : value.items()) {
      if (value.is_object()) out.push_back(key);
      collect_strings(item, out);
    }
  }
}

class WalletBackupTest : public CommandHostTest {
 protected:
  void SetUp() override {
    CommandHostTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    login();
  }

  void restore_phrase(const std::string& phrase = kPhrase) {
    ASSERT_EQ(ok("wallet_restore", {{"mode", "standard"}, {"mnemonic", phrase}}), nullptr);
  }
  // This device loses its wallet, as when it moved to another device.
  void drop_local_wallet() { ASSERT_EQ(ok("wallet_acknowledge_transfer"), nullptr); }

  std::filesystem::path account_dir() const {
    for (const auto& dir : std::filesystem::directory_iterator(data_dir() / "wallet" / "accounts")) return dir.path();
    return {};
  }
  bool vault_exists() const { return std::filesystem::exists(account_dir() / "wallet.vault"); }

  std::vector<json> sent(const std::string& path) { return server().requests("/api/v1/wallet/backup" + path); }
  std::size_t sent_count(const std::string& method, const std::string& path) {
    std::size_t n = 0;
    for (const json& r : sent("")) n += r["method"] == method && r["path"] == "/api/v1/wallet/backup" + path;
    return n;
  }
  // The server answers the next GET of the backup record with `record`.
  static void next_record(const json& record) {
    fail_next("/wallet/backup", {{"method", "GET"}, {"status", 200}, {"body", record}});
  }

  json open_challenge() {
    const json challenge = ok("wallet_backup_open_challenge");
    EXPECT_EQ(challenge.size(), 3u);
    return challenge;
  }
  // The words at the challenge's positions, typed carelessly.
  static json answers_for(const json& challenge, const std::string& phrase = kPhrase) {
    const auto words = words_of(phrase);
    json answers = json::array();
    for (const json& p : challenge["positions"]) {
      std::string word = words.at(p.get<std::size_t>() - 1);
      word[0] = static_cast<char>(std::toupper(word[0]));
      answers.push_back("  " + word + "\n");
    }
    return answers;
  }
  json enable(const json& challenge, const json& answers, const std::string& password = kPassword) {
    return call("wallet_backup_enable_code",
                {{"challengeId", challenge["challengeId"]}, {"answers", answers}, {"password", password}})
        .value;
  }
  json code_status() { return ok("wallet_backup_code_status"); }
};

TEST_F(WalletBackupTest, UploadStatusAndRestoreOnAnEmptyAccount) {
  EXPECT_EQ(ok("wallet_backup_status"), json::parse(R"({"exists":false,"foreign":false})"));
  restore_phrase();
  const json address = ok("wallet_get_address", {{"network", "ton"}, {"coin", "ton"}});
  const json first_device = ok("wallet_device_id");
  EXPECT_EQ(ok("wallet_backup_status"), json::parse(R"({"exists":false,"foreign":false})"));

  restart();
  server().control(api::HttpMethod::del, "requests");
  EXPECT_EQ(error_of("wallet_backup_upload", {{"password", kPassword}}), "locked");
  ASSERT_EQ(ok("wallet_unlock"), nullptr);
  EXPECT_EQ(error_of("wallet_backup_upload", {{"password", "1234567"}}), "invalid_backup_password");
  EXPECT_TRUE(sent("").empty()) << "nothing is sent for a refused upload";
  ASSERT_EQ(ok("wallet_backup_upload", {{"password", kPassword}}), nullptr);
  const json put = sent("").back();
  EXPECT_EQ(put["method"], "PUT");
  EXPECT_EQ(put["body"]["originDevice"], first_device);
  EXPECT_EQ(encoding::base64_decode(put["body"]["blob"].get<std::string>())->size(), 109u);

  json status = ok("wallet_backup_status");
  EXPECT_EQ(status["exists"], true);
  EXPECT_EQ(status["originDevice"], first_device);
  EXPECT_TRUE(status["updatedAt"].is_string());
  EXPECT_EQ(status["foreign"], false);

  // Another device: no wallet yet, so the backup is not foreign to it.
  drop_local_wallet();
  EXPECT_EQ(ok("wallet_backup_status")["foreign"], false);
  EXPECT_EQ(error_of("wallet_backup_restore", {{"password", "wrong password"}}), "invalid_backup_password");
  EXPECT_FALSE(vault_exists());
  ASSERT_EQ(ok("wallet_backup_restore", {{"password", kPassword}}), nullptr);
  EXPECT_EQ(ok("wallet_get_address", {{"network", "ton"}, {"coin", "ton"}}), address);
  EXPECT_EQ(ok("wallet_status"), json::parse(R"({"exists":true,"mode":"standard","unlocked":true})"));
  const json second_device = ok("wallet_device_id");
  EXPECT_NE(second_device, first_device);
  status = ok("wallet_backup_status");
  EXPECT_EQ(status["originDevice"], second_device) << "the re-upload names this device";
  EXPECT_EQ(status["foreign"], false);

  next_record({{"blob", "x"}, {"originDevice", "another-device"}, {"updatedAt", "yesterday"}});
  EXPECT_EQ(ok("wallet_backup_status"), json::parse(R"({"exists":true,"originDevice":"another-device","updatedAt":"yesterday","foreign":true})"));
  // A wallet on the device: refused before the record's blob (junk here) is opened.
  next_record({{"blob", "not a blob"}});
  EXPECT_EQ(error_of("wallet_backup_restore", {{"password", kPassword}}), "already_exists");
}

TEST_F(WalletBackupTest, StatusesReportOnlyARecordWithABlob) {
  // Raw success bodies that hold no backup record.
  for (const char* body : {"null", "{}", "\"a text\"", "[]", R"({"blob":5,"updatedAt":"today"})"}) {
    for (const char* name : {"wallet_backup_status", "wallet_backup_code_status"}) {
      fail_next("/wallet/backup", {{"method", "GET"}, {"status", 200}, {"body", body}, {"content_type", "application/json"}});
      const auto answer = call(name);
      EXPECT_FALSE(answer.ok) << name << " " << body << ": " << answer.value.dump();
      EXPECT_EQ(answer.value.value("kind", ""), "serialization") << name << " " << body;
    }
  }
  next_record({{"blob", "x"}});
  EXPECT_EQ(code_status()["backupExists"], true);
}

TEST_F(WalletBackupTest, RestoreRefusesBadRecordsAndWritesNothing) {
  const std::string good = *wallet::encrypt_backup_seed(std::string(64, '\x07'), kPassword);
  const std::string short_seed = *wallet::encrypt_backup_seed(std::string(32, '\x07'), kPassword);
  // 109 bytes end in "xy==": the low 4 bits of "y" are unused and must be zero.
  const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string trailing_bits = good;
  char& last = trailing_bits[trailing_bits.size() - 3];
  last = alphabet[alphabet.find(last) | 1];
  ASSERT_NE(trailing_bits, good);
  std::string flipped = good;
  flipped[60] = flipped[60] == 'A' ? 'B' : 'A';
  const struct {
    json record;
    std::string error;
  } cases[] = {
      {{{"originDevice", "d"}}, "internal"},
      {{{"blob", 42}}, "internal"},
      {{{"blob", short_seed}}, "invalid_backup_password"},
      {{{"blob", good.substr(0, 40) + " " + good.substr(40)}}, "invalid_backup_password"},
      {{{"blob", good.substr(0, good.size() - 1)}}, "invalid_backup_password"},
      {{{"blob", good + "="}}, "invalid_backup_password"},
      {{{"blob", trailing_bits}}, "invalid_backup_password"},
      {{{"blob", flipped}}, "invalid_backup_password"},
  };
  for (const auto& c : cases) {
    next_record(c.record);
    const auto answer = call("wallet_backup_restore", {{"password", kPassword}});
    EXPECT_EQ(answer.value.value("kind", ""), c.error) << c.record.dump();
    if (c.error == "internal") {
      EXPECT_EQ(answer.value["message"], "internal wallet error: backup response missing blob");
    }
  }
  EXPECT_EQ(error_of("wallet_backup_restore", {{"password", kPassword}}), "api 404 not_found");
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "wallet" / "accounts") && vault_exists());

  next_record({{"blob", "\n  " + good + "\n"}});  // surrounding white space is trimmed
  ASSERT_EQ(ok("wallet_backup_restore", {{"password", kPassword}}), nullptr);
  EXPECT_TRUE(vault_exists());
}

TEST_F(WalletBackupTest, BackupCodeNeverSendsThePhrase) {
  restore_phrase();
  EXPECT_EQ(code_status(), json::parse(R"({"walletExists":true,"mode":"standard","backupExists":false,"challengeReady":false,"simpleSync":true})"));

  for (const std::string& phrase : {kOtherPhrase, kPhrase24, std::string("pass artist")}) {
    EXPECT_EQ(error_of("wallet_backup_register_seed_verifier", {{"mnemonic", phrase}}), "invalid_mnemonic");
  }
  EXPECT_TRUE(sent("/challenge-material").empty());
  const std::string messy = "  " + std::regex_replace(kPhrase, std::regex(" "), " \n\t ") + "\n";
  ASSERT_EQ(ok("wallet_backup_register_seed_verifier", {{"mnemonic", messy}}), nullptr);
  const json material = sent("/challenge-material").back()["body"];
  ASSERT_EQ(material.size(), 1u);
  EXPECT_EQ(encoding::base64_decode(material["verifierPublicKey"].get<std::string>())->size(), 32u);
  EXPECT_TRUE(std::filesystem::exists(account_dir() / "seed_verifier.sealed"));
  EXPECT_EQ((std::filesystem::status(account_dir() / "seed_verifier.sealed").permissions() &
             std::filesystem::perms::all),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(code_status()["challengeReady"], true);
  EXPECT_EQ(code_status()["simpleSync"], false);
  // Text after a raw NUL byte makes the file unreadable, not a file read up to the byte.
  const auto records = account_dir() / "seed_verifier.sealed";
  const auto records_size = std::filesystem::file_size(records);
  std::ofstream(records, std::ios::app) << '\0' << "junk";
  EXPECT_EQ(code_status()["challengeReady"], false);
  std::filesystem::resize_file(records, records_size);

  // Wrong or missing answers are refused on the device; nothing goes to the server.
  const json challenge = open_challenge();
  ASSERT_EQ(challenge["positions"].size(), 3u);
  json wrong = answers_for(challenge);
  wrong[1] = "zoo";
  json missing = answers_for(challenge);
  missing.erase(2);
  for (const json& answers : {wrong, missing, json::array()}) {
    EXPECT_EQ(enable(challenge, answers).value("kind", ""), "invalid_mnemonic") << answers.dump();
  }
  const auto mistyped = call("wallet_backup_enable_code", {{"challengeId", challenge["challengeId"]},
                                                          {"answers", {"a", 1, "b"}}, {"password", kPassword}});
  EXPECT_FALSE(mistyped.ok);
  EXPECT_NE(mistyped.value.dump().find("answers"), std::string::npos) << mistyped.value.dump();
  EXPECT_EQ(sent_count("PUT", "/verified"), 0u);

  EXPECT_EQ(enable(challenge, answers_for(challenge)), nullptr);
  const json status = code_status();
  EXPECT_EQ(status["backupExists"], true);
  EXPECT_TRUE(status["backupUpdatedAt"].is_string());
  EXPECT_EQ(enable(challenge, answers_for(challenge))["status"], 404) << "a challenge is used once";

  // Changing the code: a new challenge, a new password; the old one no longer opens the backup.
  const json change = open_challenge();
  EXPECT_EQ(enable(change, answers_for(change), "new code 123"), nullptr);
  drop_local_wallet();
  EXPECT_FALSE(std::filesystem::exists(account_dir() / "seed_verifier.sealed")) << "records go with the wallet";
  EXPECT_EQ(error_of("wallet_backup_restore", {{"password", kPassword}}), "invalid_backup_password");
  ASSERT_EQ(ok("wallet_backup_restore", {{"password", "new code 123"}}), nullptr);

  // Restored here from the server: no records on this device until the phrase is typed here.
  EXPECT_EQ(code_status()["challengeReady"], false);
  EXPECT_EQ(enable(open_challenge(), json::array({"a", "b", "c"})).value("kind", ""), "internal");
  ASSERT_EQ(ok("wallet_backup_register_seed_verifier", {{"mnemonic", kPhrase}}), nullptr);
  EXPECT_EQ(code_status()["challengeReady"], true);

  const json late = open_challenge();
  server().post("wallet/challenges/expire");
  EXPECT_EQ(enable(late, answers_for(late))["status"], 410);

  const json off = open_challenge();
  EXPECT_EQ(ok("wallet_backup_disable_code", {{"challengeId", off["challengeId"]}, {"answers", answers_for(off)}}),
            nullptr);
  EXPECT_EQ(code_status()["backupExists"], false);

  // Without a wallet on the device there is nothing to prove with.
  drop_local_wallet();
  const json orphan = open_challenge();
  EXPECT_EQ(error_of("wallet_backup_disable_code", {{"challengeId", orphan["challengeId"]}, {"answers", answers_for(orphan)}}),
            "locked");
  EXPECT_EQ(sent_count("POST", "/delete"), 1u);

  // No word of the phrase, as a token of any text sent, and none of the device's record keys. Tokens end at
  // spaces and punctuation, not inside base64: a signature's letters between its digits can spell a word.
  std::vector<std::string> texts;
  for (const json& request : sent("")) collect_strings(request["body"], texts);
  const auto phrase_words = words_of(kPhrase);
  const std::set<std::string> words(phrase_words.begin(), phrase_words.end());
  const auto ends_token = [](char c) { return std::isspace(static_cast<unsigned char>(c)) || std::strchr(",;:=&?\"'.", c); };
  for (const std::string& text : texts) {
    std::string token;
    for (const char c : text + " ") {
      if (!ends_token(c)) {
        token += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        continue;
      }
      EXPECT_FALSE(words.contains(token)) << text;
      token.clear();
    }
    for (const char* key : {"answers", "words", "digest", "salt", "mnemonic"}) EXPECT_NE(text, key);
  }
}

TEST_F(WalletBackupTest, CodeStatusMatrix) {
  EXPECT_EQ(code_status(), json::parse(R"({"walletExists":false,"mode":null,"backupExists":false,"challengeReady":false,"simpleSync":false})"));
  fail_next("/wallet/backup/challenge-status", {{"status", 200}, {"body", {{"registered", true}}}});
  EXPECT_EQ(code_status(), json::parse(R"({"walletExists":false,"mode":null,"backupExists":false,"challengeReady":true,"simpleSync":false})"));

  restore_phrase();
  fail_next("/wallet/backup/challenge-status", {{"status", 200}, {"body", {{"registered", "true"}}}});
  EXPECT_EQ(code_status()["challengeReady"], false);
  fail_next("/wallet/backup/challenge-status", {{"status", 404}});
  EXPECT_EQ(code_status()["simpleSync"], true);

  server().control(api::HttpMethod::del, "requests");
  fail_next("/wallet/backup", {{"method", "GET"}, {"status", 500}});
  EXPECT_EQ(error_of("wallet_backup_code_status"), "api 500 injected");
  EXPECT_TRUE(sent("/challenge-status").empty());

  // Junk challenge replies: only integer positions survive, missing texts are empty.
  fail_next("/wallet/backup/challenge", {{"status", 200}, {"body", {{"positions", {2, "x", 7.5, 11}}}}});
  EXPECT_EQ(ok("wallet_backup_open_challenge"), json::parse(R"({"challengeId":"","positions":[2,11],"expiresAt":""})"));
  fail_next("/wallet/backup/challenge", {{"status", 200}, {"body", json::array()}});
  EXPECT_EQ(ok("wallet_backup_open_challenge"), json::parse(R"({"challengeId":"","positions":[],"expiresAt":""})"));
  fail_next("/wallet/backup/challenge", {{"status", 200}, {"body", {{"challengeId", "c1"}, {"positions", {0, 13, 2}}}}});
  const json odd = ok("wallet_backup_open_challenge");
  EXPECT_EQ(enable(odd, json::array({"a", "b", "c"})).value("kind", ""), "internal") << "no records yet";
  ASSERT_EQ(ok("wallet_backup_register_seed_verifier", {{"mnemonic", kPhrase}}), nullptr);
  EXPECT_EQ(enable(odd, answers_for({{"positions", {1, 1, 2}}})).value("kind", ""), "invalid_mnemonic");
  EXPECT_EQ(sent_count("PUT", "/verified"), 0u);
}

}  // namespace
}  // namespace korvallin::testing
