#include "dispatch/args.hpp"

#include <fmt/format.h>
#include <limits>

namespace korvallin::dispatch {
namespace {

using json = nlohmann::json;

std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
    case json::value_t::string: return fmt::format("string {}", v.dump());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    case json::value_t::binary: return "bytes";
    case json::value_t::discarded: break;
  }
  return "value";
}

std::unexpected<std::string> mismatch(const json& v, std::string_view expected) {
  return std::unexpected(fmt::format("invalid type: {}, expected {}", describe(v), expected));
}

// Integers only: no fraction or exponent form, and within [lo, hi].
template <class T>
std::expected<T, std::string> integer(const json& v, std::string_view expected) {
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", n, expected));
    }
    return static_cast<T>(n);
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      if (n < 0) return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", n, expected));
      if (static_cast<std::uint64_t>(n) > std::numeric_limits<T>::max()) {
        return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", n, expected));
      }
    } else if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) {
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", n, expected));
    }
    return static_cast<T>(n);
  }
  return mismatch(v, expected);
}

}  // namespace

template <>
std::expected<std::string, std::string> convert(const json& v) {
  if (!v.is_string()) return mismatch(v, "a string");
  return v.get<std::string>();
}

template <>
std::expected<bool, std::string> convert(const json& v) {
  if (!v.is_boolean()) return mismatch(v, "a boolean");
  return v.get<bool>();
}

template <>
std::expected<std::uint32_t, std::string> convert(const json& v) { return integer<std::uint32_t>(v, "u32"); }
template <>
std::expected<std::int32_t, std::string> convert(const json& v) { return integer<std::int32_t>(v, "i32"); }
template <>
std::expected<std::int64_t, std::string> convert(const json& v) { return integer<std::int64_t>(v, "i64"); }
template <>
std::expected<std::uint64_t, std::string> convert(const json& v) { return integer<std::uint64_t>(v, "u64"); }

template <>
std::expected<std::vector<std::string>, std::string> convert(const json& v) {
  if (!v.is_array()) return mismatch(v, "a sequence");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    if (!item.is_string()) return mismatch(item, "a string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

template <>
std::expected<Bytes, std::string> convert(const json& v) {
  if (!v.is_array()) return mismatch(v, "a sequence");
  Bytes out;
  out.reserve(v.size());
  for (const auto& item : v) {
    auto byte = integer<std::uint8_t>(item, "u8");
    if (!byte) return std::unexpected(byte.error());
    out.push_back(*byte);
  }
  return out;
}

template <>
std::expected<json, std::string> convert(const json& v) { return v; }

template <>
std::expected<TextOrInteger, std::string> convert(const json& v) {
  if (!v.is_string() && !v.is_number_integer() && !v.is_number_unsigned()) return mismatch(v, "a string or an integer");
  return TextOrInteger{v};
}

std::expected<const json*, ArgError> find_arg(std::string_view command, std::string_view key,
                                              const shell::Payload& payload) {
  const auto* object = std::get_if<json>(&payload);
  if (object == nullptr) {
    return std::unexpected(ArgError{
        std::string(key),
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key)});
  }
  if (!object->is_object()) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

}  // namespace korvallin::dispatch
