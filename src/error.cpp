#include "error.hpp"

#include <fmt/format.h>

namespace korvallin {
namespace {

template <class... F>
struct Overloaded : F... { using F::operator()...; };

}  // namespace

std::string AppError::display() const {
  return std::visit(
      Overloaded{
          [](const NetworkError& e) { return "network error: " + e.text; },
          [](const ApiFailure& e) { return fmt::format("api error ({}): {}", e.status, e.message); },
          [](const UnauthenticatedError&) { return std::string("not authenticated"); },
          [](const CacheError& e) { return "cache error: " + e.text; },
          [](const SerializationError& e) { return "serialization error: " + e.text; },
          [](const OtherError& e) { return e.text; },
          [](const WalletError& e) { return e.display(); },
      },
      value_);
}

Json AppError::serialize() const {
  auto record = [](std::string_view kind, const std::string& message) {
    Json j = Json::object();
    j["kind"] = kind;
    j["message"] = message;
    return j;
  };
  return std::visit(
      Overloaded{
          [&](const NetworkError& e) { return record("network", e.text); },
          [&](const ApiFailure& e) {
            Json j = record("api", e.message);
            j["status"] = e.status;
            j["code"] = e.code;
            return j;
          },
          [&](const UnauthenticatedError&) {
            Json j = record("unauthenticated", "not authenticated");
            j["status"] = 401;
            j["code"] = "unauthorized";
            return j;
          },
          [&](const CacheError& e) { return record("cache", e.text); },
          [&](const SerializationError& e) { return record("serialization", e.text); },
          [&](const OtherError& e) { return record("other", e.text); },
          [&](const WalletError& e) { return record(e.kind_name(), e.display()); },
      },
      value_);
}

}  // namespace korvallin
