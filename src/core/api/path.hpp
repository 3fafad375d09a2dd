// Request paths below "/api/v1" with every caller value form-encoded, so no value can add
// a path segment, a query member or a fragment. Pure functions; any thread.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace korvallin::api {

// The application/x-www-form-urlencoded byte serializer: ASCII letters, digits and *-._ stay,
// a space becomes "+", every other byte "%XX" with upper-case hex digits.
std::string form_encode(std::string_view value);

// A fixed path text whose "{}" marks are checked against the value count at compile time.
template <std::size_t N>
struct PathTemplate {
  consteval PathTemplate(const char* text) : text(text) {  // NOLINT: implicit from literals
    std::size_t marks = 0;
    for (std::string_view rest = text; rest.size() >= 2; rest.remove_prefix(1)) {
      if (rest.starts_with("{}")) ++marks;
    }
    if (marks != N) throw "path template placeholders do not match its values";
  }
  std::string_view text;
};

namespace detail {
std::string fill_path(std::string_view tmpl, const std::string_view* values, std::size_t count);
}

// api_path("/devices/{}/terminate?current_device_id={}", id, current): each value form-encoded.
template <std::convertible_to<std::string_view>... Values>
std::string api_path(PathTemplate<sizeof...(Values)> tmpl, const Values&... values) {
  const std::array<std::string_view, sizeof...(Values)> texts{std::string_view(values)...};
  return detail::fill_path(tmpl.text, texts.data(), texts.size());
}

}  // namespace korvallin::api
