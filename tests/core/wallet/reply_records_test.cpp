#include "core/wallet/domain/reply_records.hpp"

#include <gtest/gtest.h>

namespace korvallin::wallet {
namespace {

using nlohmann::json;

template <class T>
std::string error_of(const ReadResult<T>& read) {
  return read ? "read" : read.error();
}

TEST(IndexerReplies, ReadSeqnoAndJettonsStrictly) {
  EXPECT_EQ(read_seqno_response(R"({"seqno":0,"extra":[1]})")->seqno, 0u);
  EXPECT_EQ(read_seqno_response(R"({"seqno":4294967295})")->seqno, 4294967295u);
  for (const char* bad :
       {R"({"seqno":-1})", R"({"seqno":4294967296})", R"({"seqno":"5"})", R"({"seqno":1.5})", R"({})", R"([])"}) {
    EXPECT_FALSE(read_seqno_response(bad).has_value()) << bad;
  }
  EXPECT_EQ(error_of(read_seqno_response(R"({})")), "missing field `seqno`");
  EXPECT_EQ(error_of(read_seqno_response(R"({"seqno":1,"seqno":2})")), "duplicate field `seqno`");
  EXPECT_EQ(error_of(read_seqno_response(R"({"a":{"b":1,"b":2},"seqno":1})")), "duplicate field `b`");
  EXPECT_EQ(error_of(read_seqno_response(R"({"seqno":"5"})")), "invalid type: string, expected u32");

  EXPECT_TRUE(read_jettons_response("{}")->balances.empty());
  const auto one = read_jettons_response(R"({"balances":[{"balance":"1000000"}]})").value();
  ASSERT_EQ(one.balances.size(), 1u);
  EXPECT_EQ(one.balances[0].balance, "1000000");
  EXPECT_FALSE(one.balances[0].jetton_address.has_value());
  EXPECT_FALSE(one.balances[0].wallet_address.has_value());
  const auto full = read_jettons_response(
      R"({"balances":[{"balance":"5","jetton":{"address":"0:ab"},"wallet_address":null},{"balance":"6","wallet_address":{"address":"0:cd"}}]})");
  EXPECT_EQ(full->balances[0].jetton_address, "0:ab");
  EXPECT_EQ(full->balances[1].wallet_address, "0:cd");
  EXPECT_EQ(error_of(read_jettons_response(R"({"balances":[{"balance":5}]})")),
            "invalid type: integer, expected a string");
  EXPECT_EQ(error_of(read_account_response(R"({"balance":12,"status":"active"})")),
            "invalid type: integer, expected a string");
  EXPECT_EQ(read_account_response(R"({"balance":"12","status":"active"})")->status, "active");
  EXPECT_FALSE(read_seqno_response("{\"seqno\":").has_value());
  EXPECT_EQ(error_of(parse_reply_json(std::string(40, '[') + std::string(40, ']'))), "nesting too deep");
  EXPECT_EQ(error_of(parse_reply_json(std::string(R"({"seqno":5})") + '\0' + "junk")), "malformed JSON");
}

TEST(ServerReplies, AntifraudIsReadLeniently) {
  const auto status = read_antifraud_status(json::parse(R"({"suspicious":"yes","distinctAccounts":3})"));
  EXPECT_EQ(status.to_json().dump(), R"({"suspicious":false,"distinctAccounts":3,"status":"clean"})");
  EXPECT_EQ(read_antifraud_status(json::parse(R"({"distinctAccounts":1.5,"status":7})")).to_json().dump(),
            R"({"suspicious":false,"distinctAccounts":0,"status":"clean"})");
  EXPECT_EQ(read_antifraud_status(json::parse(R"({"distinctAccounts":18446744073709551615})")).distinct_accounts, 0);
  EXPECT_EQ(read_antifraud_status(
                json::parse(R"({"suspicious":true,"distinctAccounts":-2,"status":"flagged","message":"m"})"))
                .to_json()
                .dump(),
            R"({"suspicious":true,"distinctAccounts":-2,"status":"flagged","message":"m"})");
  EXPECT_EQ(read_antifraud_status(json::parse("[1]")).status, "clean");
}

TEST(ServerReplies, StrictRecordsNameTheMissingFieldAndWriteBackInOrder) {
  EXPECT_EQ(error_of(read_wallet_public_availability(json::parse(R"({"tonAddress":"x"})"))),
            "missing field `hasWallet`");
  EXPECT_EQ(read_wallet_public_availability(
                json::parse(R"({"updatedAt":"t","tonAddress":null,"hasWallet":true,"usdtTrcAddress":"T"})"))
                ->to_json()
                .dump(),
            R"({"hasWallet":true,"usdtTrcAddress":"T","updatedAt":"t"})");

  const json custodial = json::parse(
      R"({"balances":[{"asset":"usdt","network":"ton","balance":"1.5","balanceMinor":1500000}],"enabled":true,)"
      R"("depositLimitUsd":"100","depositUsedUsd":"10","depositRemainUsd":"90"})");
  EXPECT_EQ(read_custodial_wallet_status(custodial)->to_json().dump(),
            R"({"enabled":true,"depositLimitUsd":"100","depositUsedUsd":"10","depositRemainUsd":"90",)"
            R"("balances":[{"asset":"usdt","network":"ton","balance":"1.5","balanceMinor":1500000}]})");
  json no_balances = custodial;
  no_balances.erase("balances");
  EXPECT_EQ(error_of(read_custodial_wallet_status(no_balances)), "missing field `balances`");
  json text_minor = custodial;
  text_minor["balances"][0]["balanceMinor"] = "1500000";
  EXPECT_EQ(error_of(read_custodial_wallet_status(text_minor)), "invalid type: string, expected i64");

  const json intent = json::parse(
      R"({"id":"1","asset":"usdt","network":"trc","amount":"5","amountUsd":"5","status":"pending","depositLimitUsd":"100","createdAt":"t"})");
  EXPECT_EQ(
      read_custodial_deposit_intent(intent)->to_json().dump(),
      R"({"id":"1","asset":"usdt","network":"trc","amount":"5","amountUsd":"5","status":"pending","depositLimitUsd":"100","createdAt":"t"})");
  json short_intent = intent;
  short_intent.erase("createdAt");
  EXPECT_EQ(error_of(read_custodial_deposit_intent(short_intent)), "missing field `createdAt`");
  EXPECT_EQ(error_of(read_wallet_public_availability(
                parse_reply_json(R"({"hasWallet":true,"hasWallet":false})").value_or(json()))),
            "invalid type: null, expected struct WalletPublicAvailability");
  EXPECT_EQ(error_of(parse_reply_json(R"({"hasWallet":true,"hasWallet":false})")), "duplicate field `hasWallet`");
}

}  // namespace
}  // namespace korvallin::wallet
