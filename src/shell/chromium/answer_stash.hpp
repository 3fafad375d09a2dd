// Big command answers wait here for the page to fetch them from the app origin, once each. A fetched
// answer comes as bytes the page parses itself; as a DevTools value the same text would be escaped by
// the host, parsed twice by the browser and once more by the page (a 7.8 MB chat list took 0.5 s).
// An answer is kept in parts of at most 1 MiB, each fetched on its own: the browser keeps a buffer as
// big as the biggest message its DevTools pipe ever carried (two 10 MB messages left it 17 MiB bigger
// for good, 1 MB ones 3 MiB). Used on the DevTools strand only.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvallin::shell::chromium {

// Answers from this size on are fetched.
inline constexpr std::size_t kFetchedAnswerBytes = std::size_t{1} << 20;
// The largest part of one.
inline constexpr std::size_t kAnswerPartBytes = std::size_t{1} << 20;
// The path below the app origin where they wait.
inline constexpr std::string_view kAnswerPathPrefix = "/__answers/";

class AnswerStash {
 public:
  explicit AnswerStash(std::size_t part_bytes = kAnswerPartBytes) : part_bytes_(part_bytes) {}

  // Keeps `text` in parts cut between UTF-8 characters, each under a path of its own (an unguessable
  // token); answers the paths in order. Past `kKept` answers, the oldest goes: a page that never
  // fetches cannot make the host hold more.
  std::vector<std::string> put(std::string text);
  // The part kept under `path`, taken out; none for a path unknown or already taken.
  std::optional<std::string> take(std::string_view path);
  // Drops every answer (the page that was to fetch them is gone).
  void clear() { kept_.clear(); }

 private:
  using Part = std::pair<std::string, std::string>;  // path, text
  static constexpr std::size_t kKept = 8;
  std::size_t part_bytes_;
  std::deque<std::vector<Part>> kept_;  // the parts not taken yet of each answer; oldest first
};

}  // namespace korvallin::shell::chromium
