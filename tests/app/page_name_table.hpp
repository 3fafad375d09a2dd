// Reads the page's name tables and name unions from its TypeScript source, and the host's event names from its
// headers. The tables keep one form:
//   export const NAME = [
//     'a', 'b',
//   ] as const;
// Only quoted names, commas and white space stand between the brackets; anything else (a comment, a spread, another
// quote) is an error, so a table that changes its form fails the test instead of being read wrong. A union of names
// is built of tables and other unions only, `(typeof NAME)[number] | Other`: a name written into it directly would
// reach the host unread.
#pragma once

#include <algorithm>
#include <cstdio>
#include <expected>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace korvallin::testing {

// CRLF line ends read as LF, so a checkout of any system reads the same.
inline std::string lf_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

namespace page_names_detail {

inline std::string where(std::string_view text, std::size_t pos) {
  return "line " + std::to_string(1 + std::ranges::count(text.substr(0, pos), '\n'));
}

// A character as a message shows it: one that prints as itself, any other as its code.
inline std::string shown(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte > 0x20 && byte < 0x7f) return "`" + std::string(1, c) + "`";
  char code[8];
  std::snprintf(code, sizeof code, "0x%02X", byte);
  return std::string("character ") + code;
}

inline bool blank(char c) { return c == ' ' || c == '\n'; }

// Where the one declaration that begins with `head` starts; an error when there is none or more than one.
inline std::expected<std::size_t, std::string> only_one(std::string_view text, const std::string& head) {
  const auto start = text.find(head);
  if (start == std::string_view::npos) return std::unexpected("no `" + head + "`");
  if (text.find(head, start + 1) != std::string_view::npos) return std::unexpected("two of `" + head + "`");
  return start + head.size();
}

}  // namespace page_names_detail

inline std::expected<std::vector<std::string>, std::string> read_page_name_table(std::string_view text,
                                                                                 std::string_view table) {
  using namespace page_names_detail;
  const auto begin = only_one(text, "export const " + std::string(table) + " = [");
  if (!begin) return std::unexpected(begin.error());
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '|' || c == '/';
  };

  std::vector<std::string> names;
  bool after_name = false;
  for (std::size_t pos = *begin; pos < text.size();) {
    const char c = text[pos];
    if (blank(c)) {
      ++pos;
    } else if (c == ',' && after_name) {
      after_name = false;
      ++pos;
    } else if (c == '\'' && !after_name) {
      const auto end = text.find('\'', pos + 1);
      const auto name = text.substr(pos + 1, end == std::string_view::npos ? 0 : end - pos - 1);
      if (name.empty() || !std::ranges::all_of(name, plain)) return std::unexpected("not a plain name at " + where(text, pos));
      if (std::ranges::find(names, name) != names.end()) return std::unexpected("`" + std::string(name) + "` twice");
      names.emplace_back(name);
      after_name = true;
      pos = end + 1;
    } else if (c == ']') {
      if (!text.substr(pos).starts_with("] as const;")) return std::unexpected("no `] as const;` at " + where(text, pos));
      if (names.empty()) return std::unexpected("an empty table");
      return names;
    } else {
      return std::unexpected(shown(c) + " at " + where(text, pos));
    }
  }
  return std::unexpected("the table does not end");
}

// The members of a union of names: `table` for `(typeof table)[number]`, `type` for another union.
struct UnionMember {
  enum class Kind { table, type };
  Kind kind;
  std::string name;
  bool operator==(const UnionMember&) const = default;
};

inline std::expected<std::vector<UnionMember>, std::string> read_page_name_union(std::string_view text,
                                                                                 std::string_view type) {
  using namespace page_names_detail;
  const auto begin = only_one(text, "export type " + std::string(type) + " = ");
  if (!begin) return std::unexpected(begin.error());
  const auto word = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; };
  const auto word_end = [&](std::size_t pos) {
    while (pos < text.size() && word(text[pos])) ++pos;
    return pos;
  };

  std::vector<UnionMember> members;
  bool after_member = false;
  for (std::size_t pos = *begin; pos < text.size();) {
    const char c = text[pos];
    if (blank(c)) {
      ++pos;
    } else if (c == '|' && after_member) {
      after_member = false;
      ++pos;
    } else if (c == ';' && after_member) {
      return members;
    } else if (!after_member && text.substr(pos).starts_with("(typeof ")) {
      const auto from = pos + std::string_view("(typeof ").size();
      const auto to = word_end(from);
      if (to == from || !text.substr(to).starts_with(")[number]")) return std::unexpected("not `(typeof NAME)[number]` at " + where(text, pos));
      members.push_back({UnionMember::Kind::table, std::string(text.substr(from, to - from))});
      after_member = true;
      pos = to + std::string_view(")[number]").size();
    } else if (!after_member && c >= 'A' && c <= 'Z') {
      const auto to = word_end(pos);
      members.push_back({UnionMember::Kind::type, std::string(text.substr(pos, to - pos))});
      after_member = true;
      pos = to;
    } else {
      return std::unexpected(shown(c) + " at " + where(text, pos) + ": a union of names holds tables and other unions only");
    }
  }
  return std::unexpected("the union does not end");
}

// The names of the host's event constants in one header: `constexpr ... kSomethingEvent = "name";`.
inline std::expected<std::vector<std::string>, std::string> read_event_constants(std::string_view text) {
  static const std::regex constant(R"(constexpr\b[^;=]*\bk\w*Event\s*=\s*([^;]*);)");
  static const std::regex quoted(R"re("([a-z0-9_:/|-]+)")re");
  std::vector<std::string> names;
  const std::string source(text);
  for (std::sregex_iterator it(source.begin(), source.end(), constant), end; it != end; ++it) {
    std::smatch name;
    const std::string value = (*it)[1].str();
    if (!std::regex_match(value, name, quoted)) {
      return std::unexpected("an event constant not a plain quoted name at " +
                             page_names_detail::where(text, static_cast<std::size_t>(it->position(0))));
    }
    names.push_back(name[1].str());
  }
  return names;
}

}  // namespace korvallin::testing
