#include "shell/chromium/answer_stash.hpp"

#include <algorithm>

#include "shell/chromium/bridge_script.hpp"

namespace korvallin::shell::chromium {

namespace {

bool continues_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::vector<std::string> AnswerStash::put(std::string text) {
  if (kept_.size() >= kKept) kept_.pop_front();
  std::vector<Part> parts;
  std::string_view rest(text);
  do {
    std::size_t cut = std::min(part_bytes_, rest.size());
    while (cut > 0 && cut < rest.size() && continues_character(rest[cut])) --cut;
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
