// The one error type of host commands and shared services, and its wire record.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/wallet/wallet_error.hpp"

namespace korvallin {

// Command answers keep the member order their records define; generic values
// converted into it keep nlohmann::json's ascending key order.
using Json = nlohmann::ordered_json;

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
