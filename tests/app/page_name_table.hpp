// Reads one name table of the page's TypeScript source, in the one form those tables keep:
//   export const NAME = [
//     'a', 'b',
//   ] as const;
// Only quoted names, commas and white space stand between the brackets; anything else (a comment, a spread, another
// quote) is an error, so a table that changes its form fails the test instead of being read wrong.
#pragma once

#include <algorithm>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace korvallin::testing {

inline std::expected<std::vector<std::string>, std::string> read_page_name_table(std::string_view text,
                                                                                 std::string_view table) {
  const std::string head = "export const " + std::string(table) + " = [";
  const auto start = text.find(head);
  if (start == std::string_view::npos) return std::unexpected("no table `" + head + "`");
  if (text.find(head, start + 1) != std::string_view::npos) return std::unexpected("two tables `" + head + "`");
  const auto where = [&](std::size_t pos) {
    return "line " + std::to_string(1 + std::ranges::count(text.substr(0, pos), '\n'));
  };
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '|' || c == '/';
  };

  std::vector<std::string> names;
  bool after_name = false;
  for (std::size_t pos = start + head.size(); pos < text.size();) {
    const char c = text[pos];
    if (c == ' ' || c == '\n') {
      ++pos;
    } else if (c == ',' && after_name) {
      after_name = false;
      ++pos;
    } else if (c == '\'' && !after_name) {
      const auto end = text.find('\'', pos + 1);
      const auto name = text.substr(pos + 1, end == std::string_view::npos ? 0 : end - pos - 1);
      if (name.empty() || !std::ranges::all_of(name, plain)) return std::unexpected("not a plain name at " + where(pos));
      if (std::ranges::find(names, name) != names.end()) return std::unexpected("`" + std::string(name) + "` twice");
      names.emplace_back(name);
      after_name = true;
      pos = end + 1;
    } else if (c == ']') {
      if (!text.substr(pos).starts_with("] as const;")) return std::unexpected("no `] as const;` at " + where(pos));
      if (names.empty()) return std::unexpected("an empty table");
      return names;
    } else {
      return std::unexpected("`" + std::string(1, c) + "` at " + where(pos));
    }
  }
  return std::unexpected("the table does not end");
}

}  // namespace korvallin::testing
