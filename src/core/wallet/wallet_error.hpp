// Wallet failures: 21 kinds, each with its wire name and display text.
#pragma once

#include <cstdint>
#include <expected>
#include <ostream>
#include <string>
#include <string_view>

namespace korvallin {

class WalletError {
 public:
  enum class Kind : std::uint8_t {
    kAlreadyExists, kNotFound, kLocked, kBiometricFailed, kBiometricUnavailable,
    kInvalidMnemonic, kInvalidAddress, kInvalidAmount, kUnsupportedAsset,
    kInsufficientBalance, kInsufficientUsdt, kInsufficientTonForFee,
    kInsufficientTonForFeeV4, kGasFreePending, kGasFreeFailed, kGaslessFailed,
    kInvalidBackupPassword, kCrypto, kStorage, kRpc, kInternal,
  };

  explicit WalletError(Kind kind, std::string detail = {}) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind() const { return kind_; }
  // The snake_case name sent as "kind".
  std::string_view kind_name() const;
  // The text sent as "message"; kinds that carry a detail fill it in.
  std::string display() const;
  // For diagnostics only: the variant name, with the quoted detail for kinds that carry one.
  std::string debug() const;
  const std::string& detail() const { return detail_; }

  friend std::ostream& operator<<(std::ostream& out, const WalletError& e) { return out << e.display(); }

 private:
  Kind kind_;
  std::string detail_;
};

template <class T>
using WalletResult = std::expected<T, WalletError>;

inline std::unexpected<WalletError> wallet_failure(WalletError::Kind kind, std::string detail = {}) {
  return std::unexpected(WalletError(kind, std::move(detail)));
}
inline std::unexpected<WalletError> internal_failure(std::string detail) {
  return wallet_failure(WalletError::Kind::kInternal, std::move(detail));
}

}  // namespace korvallin
