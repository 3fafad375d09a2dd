#include <gtest/gtest.h>

#include "error.hpp"

namespace korvallin {
namespace {

using K = WalletError::Kind;

TEST(WalletError, EveryKindHasItsWireNameTextAndDebugName) {
  struct Row {
    K kind;
    const char* name;
    const char* text;
    const char* debug;
  };
  const Row rows[] = {
      {K::kAlreadyExists, "already_exists", "wallet already exists on this device", "AlreadyExists"},
      {K::kNotFound, "not_found", "wallet has not been created yet", "NotFound"},
      {K::kLocked, "locked", "wallet is locked", "Locked"},
      {K::kBiometricFailed, "biometric_failed", "biometric authentication failed or was cancelled", "BiometricFailed"},
      {K::kBiometricUnavailable, "biometric_unavailable", "biometric authentication is not available on this device",
       "BiometricUnavailable"},
      {K::kInvalidMnemonic, "invalid_mnemonic", "invalid mnemonic phrase", "InvalidMnemonic"},
      {K::kInvalidAddress, "invalid_address", "invalid recipient address", "InvalidAddress"},
      {K::kInvalidAmount, "invalid_amount", "invalid amount", "InvalidAmount"},
      {K::kUnsupportedAsset, "unsupported_asset", "unsupported network/coin combination", "UnsupportedAsset"},
      {K::kInsufficientBalance, "insufficient_balance", "insufficient balance", "InsufficientBalance"},
      {K::kInsufficientUsdt, "insufficient_usdt", "недостаточно USDT", "InsufficientUsdt"},
      {K::kInsufficientTonForFee, "insufficient_ton_for_fee",
       "недостаточно TON для комиссии (~0.05 TON). USDT не списаны", "InsufficientTonForFee"},
      {K::kInsufficientTonForFeeV4, "insufficient_ton_for_fee_v4",
       "USDT на старом адресе (V4). Нужно ~0.05 TON на V4 для переноса на V5, либо пополните USDT на адрес «Получить» "
       "(V5) — "
       "тогда комиссия в USDT",
       "InsufficientTonForFeeV4"},
      {K::kGasFreePending, "gasfree_pending", "a GasFree transfer is already pending — wait for it to complete",
       "GasFreePending"},
      {K::kGasFreeFailed, "gasfree_failed", "GasFree transfer failed: x{\"y\"}\nz",
       "GasFreeFailed(\"x{\\\"y\\\"}\\nz\")"},
      {K::kGaslessFailed, "gasless_failed", "не удалось отправить USDT без TON (TonAPI): x{\"y\"}\nz",
       "GaslessFailed(\"x{\\\"y\\\"}\\nz\")"},
      {K::kInvalidBackupPassword, "invalid_backup_password",
       "backup password is too weak, incorrect, or the backup is corrupted", "InvalidBackupPassword"},
      {K::kCrypto, "crypto", "encryption error: x{\"y\"}\nz", "Crypto(\"x{\\\"y\\\"}\\nz\")"},
      {K::kStorage, "storage", "storage error: x{\"y\"}\nz", "Storage(\"x{\\\"y\\\"}\\nz\")"},
      {K::kRpc, "rpc", "network/rpc error: x{\"y\"}\nz", "Rpc(\"x{\\\"y\\\"}\\nz\")"},
      {K::kInternal, "internal", "internal wallet error: x{\"y\"}\nz", "Internal(\"x{\\\"y\\\"}\\nz\")"},
  };
  ASSERT_EQ(std::size(rows), 21u);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    EXPECT_EQ(static_cast<std::size_t>(row.kind), i);
    // The payload is inserted as it is: braces, quotes and line breaks stay.
    const WalletError error(row.kind, "x{\"y\"}\nz");
    EXPECT_EQ(error.kind_name(), row.name);
    EXPECT_EQ(error.display(), row.text);
    EXPECT_EQ(error.debug(), row.debug);
    const Json record = AppError::wallet(error).serialize();
    EXPECT_EQ(record.dump(), Json({{"kind", row.name}, {"message", row.text}}).dump());
  }
  EXPECT_EQ(WalletError(K::kInsufficientTonForFeeV4).display().size(), 218u);
  EXPECT_EQ(WalletError(K::kInsufficientTonForFee).display().size(), 90u);
  for (const K kind : {K::kGasFreeFailed, K::kGaslessFailed, K::kCrypto, K::kStorage, K::kRpc, K::kInternal}) {
    EXPECT_TRUE(WalletError(kind).display().ends_with(": ")) << WalletError(kind).kind_name();
  }
  EXPECT_EQ(
      AppError::wallet(WalletError(K::kGasFreePending)).serialize().dump(),
      R"({"kind":"gasfree_pending","message":"a GasFree transfer is already pending — wait for it to complete"})");
}

}  // namespace
}  // namespace korvallin
