#include "core/api/path.hpp"

namespace korvallin::api {
namespace {

bool stays_as_is(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
         c == '.' || c == '_';
}

}  // namespace

std::string form_encode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() * 3);
  for (unsigned char c : value) {
    if (stays_as_is(c)) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

namespace detail {
namespace {

// The serializer keeps dots, and a value that is "." or ".." as a whole would be folded away as a
// dot segment by the HTTP client, reaching another path; written percent-encoded it stays one value.
std::string encoded_value(std::string_view value) {
  if (value == ".") return "%2E";
  if (value == "..") return "%2E%2E";
  return form_encode(value);
}

}  // namespace

std::string fill_path(std::string_view tmpl, const std::string_view* values, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    const auto mark = tmpl.find("{}");
    if (mark == std::string_view::npos) break;  // the template's compile-time check rules this out
    out.append(tmpl.substr(0, mark));
    out.append(encoded_value(values[i]));
    tmpl.remove_prefix(mark + 2);
  }
  out.append(tmpl);
  return out;
}

}  // namespace detail
}  // namespace korvallin::api
