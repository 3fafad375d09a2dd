#include "shell/chromium/answer_stash.hpp"

#include <algorithm>

#include "shell/chromium/bridge_script.hpp"

namespace korvallin::shell::chromium {

std::string AnswerStash::put(std::string text) {
  if (kept_.size() >= kKept) kept_.pop_front();
  std::string path = std::string(kAnswerPathPrefix) + random_token();
  kept_.emplace_back(path, std::move(text));
  return path;
}

std::optional<std::string> AnswerStash::take(std::string_view path) {
  const auto found = std::ranges::find(kept_, path, &std::pair<std::string, std::string>::first);
  if (found == kept_.end()) return std::nullopt;
  std::string text = std::move(found->second);
  kept_.erase(found);
  return text;
}

}  // namespace korvallin::shell::chromium
