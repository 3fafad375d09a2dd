// Typed readers of command arguments: each reads one camelCase key of the page's argument object.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/invocation.hpp"

namespace korvallin::dispatch {

using Bytes = shell::Bytes;

// A JSON string or integer, kept as it came: an id that one peer sends as text and another as a number.
struct TextOrInteger {
  nlohmann::json value;
};

// Converts one present JSON value; the error is the reader's description of the mismatch.
template <class T>
std::expected<T, std::string> convert(const nlohmann::json& v);

template <> std::expected<std::string, std::string> convert(const nlohmann::json& v);
template <> std::expected<bool, std::string> convert(const nlohmann::json& v);
template <> std::expected<std::uint32_t, std::string> convert(const nlohmann::json& v);
template <> std::expected<std::int32_t, std::string> convert(const nlohmann::json& v);
template <> std::expected<std::int64_t, std::string> convert(const nlohmann::json& v);
template <> std::expected<std::uint64_t, std::string> convert(const nlohmann::json& v);
template <> std::expected<std::vector<std::string>, std::string> convert(const nlohmann::json& v);
template <> std::expected<Bytes, std::string> convert(const nlohmann::json& v);
template <> std::expected<nlohmann::json, std::string> convert(const nlohmann::json& v);
template <> std::expected<TextOrInteger, std::string> convert(const nlohmann::json& v);

// A failed read: the key and the reason, before the "invalid args" wrapping.
struct ArgError {
  std::string key;
  std::string reason;
};

// The payload member under `key`: the value, absent (nullptr), or the bytes-payload failure.
std::expected<const nlohmann::json*, ArgError> find_arg(std::string_view command, std::string_view key,
                                                       const shell::Payload& payload);

// Required: a missing key fails; null is handed to the converter (only the JSON value kind takes it).
template <class T>
struct Required {
  using type = T;
  std::string_view key;

  std::expected<T, ArgError> read(std::string_view command, const shell::Payload& payload) const {
    auto found = find_arg(command, key, payload);
    if (!found) return std::unexpected(found.error());
    if (*found == nullptr) {
      return std::unexpected(ArgError{std::string(key), "command " + std::string(command) +
                                                            " missing required key " + std::string(key)});
    }
    auto value = convert<T>(**found);
    if (!value) return std::unexpected(ArgError{std::string(key), value.error()});
    return std::move(*value);
  }
};

// Optional: a missing key and null both mean "not given".
template <class T>
struct Optional {
  using type = std::optional<T>;
  std::string_view key;

  std::expected<type, ArgError> read(std::string_view command, const shell::Payload& payload) const {
    auto found = find_arg(command, key, payload);
    if (!found) return std::unexpected(found.error());
    if (*found == nullptr || (*found)->is_null()) return type{};
    auto value = convert<T>(**found);
    if (!value) return std::unexpected(ArgError{std::string(key), value.error()});
    return type{std::move(*value)};
  }
};

// A required text that names a record: an empty one would address the whole collection.
struct RequiredId {
  using type = std::string;
  std::string_view key;

  std::expected<std::string, ArgError> read(std::string_view command, const shell::Payload& payload) const {
    auto text = Required<std::string>{key}.read(command, payload);
    if (text && text->empty()) return std::unexpected(ArgError{std::string(key), std::string(key) + " must not be empty"});
    return text;
  }
};

namespace detail {
template <class... Readers, std::size_t... I>
std::expected<std::tuple<typename Readers::type...>, ArgError> read_all(std::string_view command,
                                                                      const shell::Payload& payload,
                                                                      const std::tuple<Readers...>& readers,
                                                                      std::index_sequence<I...>) {
  std::tuple<std::optional<typename Readers::type>...> slots;
  std::optional<ArgError> failure;
  [[maybe_unused]] auto read_one = [&](const auto& reader, auto& slot) {
    if (failure) return;
    auto value = reader.read(command, payload);
    if (value) slot.emplace(std::move(*value));
    else failure = std::move(value.error());
  };
  (read_one(std::get<I>(readers), std::get<I>(slots)), ...);
  if (failure) return std::unexpected(std::move(*failure));
  return std::tuple<typename Readers::type...>{std::move(*std::get<I>(slots))...};
}
}  // namespace detail

// Reads every argument in declared order and stops at the first failure.
template <class... Readers>
std::expected<std::tuple<typename Readers::type...>, ArgError> read_all(std::string_view command,
                                                                      const shell::Payload& payload,
                                                                      const std::tuple<Readers...>& readers) {
  return detail::read_all(command, payload, readers, std::index_sequence_for<Readers...>{});
}

namespace arg {
constexpr RequiredId id(std::string_view k) { return {k}; }
constexpr Optional<TextOrInteger> opt_text_or_int(std::string_view k) { return {k}; }
constexpr Required<std::string> str(std::string_view k) { return {k}; }
constexpr Optional<std::string> opt_str(std::string_view k) { return {k}; }
constexpr Required<bool> boolean(std::string_view k) { return {k}; }
constexpr Optional<bool> opt_bool(std::string_view k) { return {k}; }
constexpr Required<std::uint32_t> u32(std::string_view k) { return {k}; }
constexpr Optional<std::uint32_t> opt_u32(std::string_view k) { return {k}; }
constexpr Optional<std::int32_t> opt_i32(std::string_view k) { return {k}; }
constexpr Required<std::int64_t> i64(std::string_view k) { return {k}; }
constexpr Optional<std::int64_t> opt_i64(std::string_view k) { return {k}; }
constexpr Optional<std::uint64_t> opt_u64(std::string_view k) { return {k}; }
constexpr Required<std::vector<std::string>> str_list(std::string_view k) { return {k}; }
constexpr Required<Bytes> bytes(std::string_view k) { return {k}; }
constexpr Required<nlohmann::json> value(std::string_view k) { return {k}; }
constexpr Optional<nlohmann::json> opt_value(std::string_view k) { return {k}; }
}  // namespace arg

}  // namespace korvallin::dispatch
