// Big command answers wait here for the page to fetch them from the app origin, once each. A fetched
// answer comes as bytes the page parses itself; as a DevTools value the same text would be escaped by
// the host, parsed twice by the browser and once more by the page (a 7.8 MB chat list took 0.5 s).
// Used on the DevTools strand only.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace korvallin::shell::chromium {

// Answers from this size on are fetched.
inline constexpr std::size_t kFetchedAnswerBytes = std::size_t{1} << 20;
// The path below the app origin where they wait.
inline constexpr std::string_view kAnswerPathPrefix = "/__answers/";

class AnswerStash {
 public:
  // Keeps `text` under a path of its own (an unguessable token); answers the path. Past `kKept`
  // answers, the oldest goes: a page that never fetches cannot make the host hold more.
  std::string put(std::string text);
  // The answer kept under `path`, taken out; none for a path unknown or already taken.
  std::optional<std::string> take(std::string_view path);
  // Drops every answer (the page that was to fetch them is gone).
  void clear() { kept_.clear(); }

 private:
  static constexpr std::size_t kKept = 8;
  std::deque<std::pair<std::string, std::string>> kept_;  // path, text; oldest first
};

}  // namespace korvallin::shell::chromium
