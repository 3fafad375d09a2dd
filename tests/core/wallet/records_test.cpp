#include "core/wallet/domain/records.hpp"

#include <gtest/gtest.h>

namespace korvallin::wallet {
namespace {

TEST(WalletRecords, WriteCompactJsonWithNullVersusOmittedMembers) {
  WalletHistory history{
      {{WalletNetwork::kTrc, WalletCoin::kNative, TransferDirection::kOut, "1.50", "TXYZ", "abc", 1700000000},
       {WalletNetwork::kTrc, WalletCoin::kUsdt, TransferDirection::kIn, "0.00", "TQ", "def", 0}},
      std::nullopt};
  const std::pair<Json, const char*> cases[] = {
      {WalletStatus{}.to_json(), R"({"exists":false,"mode":null,"unlocked":false})"},
      {WalletStatus{true, WalletMode::kAdvanced, true}.to_json(),
       R"({"exists":true,"mode":"advanced","unlocked":true})"},
      {BackupStatus{true, std::nullopt, std::nullopt, false}.to_json(), R"({"exists":true,"foreign":false})"},
      {BackupStatus{true, "dev-1", "2024-01-01T00:00:00Z", true}.to_json(),
       R"({"exists":true,"originDevice":"dev-1","updatedAt":"2024-01-01T00:00:00Z","foreign":true})"},
      {BackupCodeStatus{}.to_json(),
       R"({"walletExists":false,"mode":null,"backupExists":false,"challengeReady":false,"simpleSync":false})"},
      {BackupCodeStatus{true, WalletMode::kStandard, true, "t", false, true}.to_json(),
       R"({"walletExists":true,"mode":"standard","backupExists":true,"backupUpdatedAt":"t","challengeReady":false,"simpleSync":true})"},
      {WalletBalanceSnapshot{"1.00", "2.00", "3.00", "4.00", "5.00", "6.00", "7.00", std::nullopt}.to_json(),
       R"({"total":"1.00","tonNative":"2.00","trxNative":"3.00","ton":"4.00","tonUsdtReceive":"5.00","tonUsdtLegacy":"6.00","trc":"7.00"})"},
      {WalletBalanceSnapshot{"4.00", "0.00", std::nullopt, "4.00", "4.00", "0.00", std::nullopt, "нет сети"}.to_json(),
       R"({"total":"4.00","tonNative":"0.00","trxNative":null,"ton":"4.00","tonUsdtReceive":"4.00","tonUsdtLegacy":"0.00","trc":null,"warning":"нет сети"})"},
      {history.to_json(),
       R"({"items":[{"network":"trc","coin":"ton","direction":"out","amount":"1.50","counterparty":"TXYZ","txHash":"abc","timestamp":1700000000},)"
       R"({"network":"trc","coin":"usdt","direction":"in","amount":"0.00","counterparty":"TQ","txHash":"def","timestamp":0}]})"},
      {WalletHistory{{}, "w"}.to_json(), R"({"items":[],"warning":"w"})"},
      {TonRelayQuote{"0", "10", "10", false, "sponsored"}.to_json(),
       R"({"feeUsdt":"0","totalDebitUsdt":"10","amountUsdt":"10","gasless":false,"feeMode":"sponsored"})"},
      {TrcRelayQuote{"", "1", "0", "11", "10"}.to_json(),
       R"({"gasFreeAddress":"","feeUsdt":"1","activationFeeUsdt":"0","totalDebitUsdt":"11","amountUsdt":"10"})"},
      {SeedPreview{{"a", "b"}}.to_json(), R"({"words":["a","b"]})"},
      {SendResult{"h"}.to_json(), R"({"txHash":"h"})"},
  };
  for (const auto& [json, text] : cases) EXPECT_EQ(json.dump(), text);
  EXPECT_EQ(debug_name(WalletCoin::kNative), "Native");
  EXPECT_EQ(debug_name(WalletNetwork::kTrc), "Trc");
}

TEST(TransferContext, IsChatOnlyForTheTrimmedWord) {
  EXPECT_EQ(transfer_context("  chat\xC2\xA0"), "chat");
  EXPECT_EQ(transfer_context("Chat"), "wallet");
  EXPECT_EQ(transfer_context(""), "wallet");
  EXPECT_EQ(transfer_context(std::nullopt), "wallet");
}

}  // namespace
}  // namespace korvallin::wallet
