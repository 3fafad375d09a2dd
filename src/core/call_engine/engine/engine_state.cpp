#include "core/call_engine/engine/engine_state.hpp"

#include <algorithm>

namespace korvallin::call_engine {
namespace {

std::string key_of(const std::string& call_id, const std::string& sender) { return call_id + ":" + sender; }

}  // namespace

bool QueuedCandidates::queue(const std::string& call_id, const std::string& sender, Json candidate) {
  const auto key = key_of(call_id, sender);
  auto found = std::ranges::find(entries_, key, &decltype(entries_)::value_type::first);
  if (found == entries_.end()) {
    if (entries_.size() == kKeys) entries_.erase(entries_.begin());
    entries_.emplace_back(key, std::vector<Json>{});
    found = std::prev(entries_.end());
  }
  if (found->second.size() == kPerKey) return false;
  found->second.push_back(std::move(candidate));
  return true;
}

std::vector<Json> QueuedCandidates::take(const std::string& call_id, const std::string& sender) {
  const auto key = key_of(call_id, sender);
  const auto found = std::ranges::find(entries_, key, &decltype(entries_)::value_type::first);
  if (found == entries_.end()) return {};
  auto list = std::move(found->second);
  entries_.erase(found);
  return list;
}

void QueuedCandidates::forget(const std::string& call_id) {
  const auto prefix = call_id + ":";
  std::erase_if(entries_, [&prefix](const auto& entry) { return entry.first.starts_with(prefix); });
}

}  // namespace korvallin::call_engine
