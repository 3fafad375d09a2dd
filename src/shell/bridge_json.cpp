#include "shell/bridge_json.hpp"

#include "core/json/bounded_json.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace korvallin::shell {
namespace {

using nlohmann::json;

// The general reader spends about 100 ns on each number of an array; binary data from the page
// (a megabyte is a million numbers) is read by a digit scan instead. Shorter arrays are not worth it.
constexpr std::size_t kMinByteArray = 64;

// An array of byte values set aside from the text, and which array of the text it was (counting
// every "[" outside strings, in order, which is the order the reader starts arrays in).
struct ByteArray {
  std::size_t ordinal = 0;
  std::vector<std::uint8_t> bytes;
};

struct SetAside {
  std::string text;  // the text with each set-aside array written as "[]"
  std::vector<ByteArray> arrays;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// At text[at] == '[': an array of integers 0 to 255 written as JSON.stringify writes them (no
// spaces, no leading zeros). Fills `out` and answers the position after "]"; anything else (an
// empty array, spaces, signs, fractions, a larger value) is left to the general reader.
std::optional<std::size_t> scan_byte_array(std::string_view text, std::size_t at, std::vector<std::uint8_t>& out) {
  out.clear();
  std::size_t i = at + 1;
  const std::size_t end = text.size();
  while (true) {
    if (i >= end || !is_digit(text[i])) return std::nullopt;
    unsigned value = static_cast<unsigned>(text[i++] - '0');
    if (value == 0 && i < end && is_digit(text[i])) return std::nullopt;
    while (value != 0 && i < end && is_digit(text[i])) {
      value = value * 10 + static_cast<unsigned>(text[i++] - '0');
      if (value > 255) return std::nullopt;
    }
    out.push_back(static_cast<std::uint8_t>(value));
    if (i >= end) return std::nullopt;
    if (text[i] == ']') return i + 1;
    if (text[i] != ',') return std::nullopt;
    ++i;
  }
}

SetAside set_byte_arrays_aside(std::string_view text) {
  SetAside out;
  std::size_t copied = 0;
  std::size_t ordinal = 0;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      // Skip the string: a backslash takes the character after it along.
      for (i = text.find_first_of("\\\"", i + 1); i < text.size() && text[i] == '\\';
           i = text.find_first_of("\\\"", i + 2)) {
      }
      if (i >= text.size()) break;
      continue;
    }
    if (text[i] != '[') continue;
    const std::size_t this_array = ordinal++;
    const auto after = scan_byte_array(text, i, bytes);
    if (!after || bytes.size() < kMinByteArray) continue;
    out.text.append(text.substr(copied, i - copied)).append("[]");
    out.arrays.push_back({this_array, std::exchange(bytes, {})});
    copied = *after;
    i = *after - 1;
  }
  if (out.arrays.empty()) return out;
  out.text.append(text.substr(copied));
  return out;
}

// Builds the value while reading it, refusing a repeated member or too deep a nesting, and puts
// the set-aside byte arrays back where they stood.
class Builder : public nlohmann::json_sax<json> {
 public:
  explicit Builder(std::vector<ByteArray>& arrays) : arrays_(arrays) {}

  bool null() override { return put(nullptr) != nullptr; }
  bool boolean(bool v) override { return put(v) != nullptr; }
  bool number_integer(number_integer_t v) override { return put(v) != nullptr; }
  bool number_unsigned(number_unsigned_t v) override { return put(v) != nullptr; }
  bool number_float(number_float_t v, const string_t&) override { return put(v) != nullptr; }
  bool string(string_t& v) override { return put(std::move(v)) != nullptr; }
  bool binary(binary_t& v) override { return put(json::binary(std::move(v))) != nullptr; }
  bool start_object(std::size_t) override { return open(json::object(), std::nullopt); }
  bool key(string_t& name) override {
    if (!open_.back().members.insert(name).second) {
      problem_ = "repeats the member \"" + name + "\"";
      return false;
    }
    key_ = std::move(name);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    const std::size_t ordinal = arrays_started_++;
    std::optional<std::size_t> set_aside;
    if (next_array_ < arrays_.size() && arrays_[next_array_].ordinal == ordinal) set_aside = next_array_++;
    return open(json::array(), set_aside);
  }
  bool end_array() override {
    if (const auto index = open_.back().set_aside) {
      auto& items = open_.back().value->get_ref<json::array_t&>();
      const auto& bytes = arrays_[*index].bytes;
      items.reserve(bytes.size());
      for (const auto byte : bytes) items.emplace_back(static_cast<number_unsigned_t>(byte));
    }
    return close();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    problem_ = "is not valid JSON";
    return false;
  }

  const std::string& problem() const { return problem_; }
  json& value() { return root_; }

 private:
  struct Open {
    json* value;
    std::set<std::string> members;  // an array's stays empty
    std::optional<std::size_t> set_aside;
  };

  // Places a value in the open container (or as the whole value); answers where it went.
  json* put(json v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    json& parent = *open_.back().value;
    if (parent.is_array()) {
      auto& items = parent.get_ref<json::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    return &(parent[key_] = std::move(v));
  }
  bool open(json container, std::optional<std::size_t> set_aside) {
    if (open_.size() >= kMaxBridgeDepth) {
      problem_ = "is nested too deeply";
      return false;
    }
    // Pointers into an open container stay valid: it gets no new item while a child is open.
    open_.push_back({put(std::move(container)), {}, set_aside});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  std::vector<ByteArray>& arrays_;
  std::size_t arrays_started_ = 0;
  std::size_t next_array_ = 0;
  std::vector<Open> open_;
  std::string key_;
  json root_;
  std::string problem_;
};

}  // namespace

std::expected<json, std::string> read_bridge_json(std::string_view text) {
  if (holds_raw_nul(text)) return std::unexpected(std::string("is not valid JSON"));
  auto aside = set_byte_arrays_aside(text);
  const std::string_view read = aside.arrays.empty() ? text : std::string_view(aside.text);
  Builder builder(aside.arrays);
  if (!json::sax_parse(read, &builder, json::input_format_t::json, /*strict=*/true))
    return std::unexpected(builder.problem().empty() ? std::string("is not valid JSON") : builder.problem());
  return std::move(builder.value());
}

}  // namespace korvallin::shell
