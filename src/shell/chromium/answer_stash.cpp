#include "shell/chromium/answer_stash.hpp"

#include <algorithm>

#include "core/encoding/utf8.hpp"
#include "shell/chromium/bridge_script.hpp"

namespace korvallin::shell::chromium {

std::vector<std::string> AnswerStash::put(std::string text) {
  if (kept_.size() >= kKept) kept_.pop_front();
  std::vector<Part> parts;
  std::string_view rest(text);
  do {
    std::size_t cut = encoding::utf8_prefix(rest, part_bytes_).size();
    if (cut == 0) cut = std::min(part_bytes_, rest.size());  // parts smaller than one character
    parts.emplace_back(std::string(kAnswerPathPrefix) + random_token(), std::string(rest.substr(0, cut)));
    rest.remove_prefix(cut);
  } while (!rest.empty());
  std::vector<std::string> paths;
  for (const auto& part : parts) paths.push_back(part.first);
  kept_.push_back(std::move(parts));
  return paths;
}

std::optional<std::string> AnswerStash::take(std::string_view path) {
  for (auto answer = kept_.begin(); answer != kept_.end(); ++answer) {
    const auto found = std::ranges::find(*answer, path, &Part::first);
    if (found == answer->end()) continue;
    std::string text = std::move(found->second);
    answer->erase(found);
    if (answer->empty()) kept_.erase(answer);
    return text;
  }
  return std::nullopt;
}

}  // namespace korvallin::shell::chromium
