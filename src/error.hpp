// The one error type of host commands and shared services, and its wire record.
#pragma once

#include <cstdint>
#include <expected>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace korvallin {

// Command answers keep the member order their records define; generic values
// converted into it keep nlohmann::json's ascending key order.
using Json = nlohmann::ordered_json;

// Wallet failures: 21 kinds, each with its wire name and display text.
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

struct NetworkError { std::string text; };
struct ApiFailure { std::uint16_t status = 0; std::string code; std::string message; };
struct UnauthenticatedError {};
struct CacheError { std::string text; };
struct SerializationError { std::string text; };
struct OtherError { std::string text; };

// One meaning per variant: an api 4xx is final, unauthenticated means renew once,
// network means keep data local and retry later.
class AppError {
 public:
  using Variant = std::variant<NetworkError, ApiFailure, UnauthenticatedError, CacheError,
                               SerializationError, OtherError, WalletError>;

  static AppError network(std::string text) { return AppError{NetworkError{std::move(text)}}; }
  static AppError api(std::uint16_t status, std::string code, std::string message) {
    return AppError{ApiFailure{status, std::move(code), std::move(message)}};
  }
  static AppError unauthenticated() { return AppError{UnauthenticatedError{}}; }
  static AppError cache(std::string text) { return AppError{CacheError{std::move(text)}}; }
  static AppError serialization(std::string text) { return AppError{SerializationError{std::move(text)}}; }
  static AppError other(std::string text) { return AppError{OtherError{std::move(text)}}; }
  static AppError wallet(WalletError e) { return AppError{std::move(e)}; }

  const Variant& value() const { return value_; }
  template <class T> bool is() const { return std::holds_alternative<T>(value_); }
  template <class T> const T* get() const { return std::get_if<T>(&value_); }

  // "network error: ...", "api error (404): ...", "not authenticated", ...
  std::string display() const;
  // The page's error record: SerializedError, or SerializedWalletError for wallet failures.
  Json serialize() const;

 private:
  explicit AppError(Variant v) : value_(std::move(v)) {}
  Variant value_;
};

template <class T>
using Result = std::expected<T, AppError>;

// The screen-capture commands fail with plain texts, answered as JSON strings.
template <class T>
using TextResult = std::expected<T, std::string>;

}  // namespace korvallin
