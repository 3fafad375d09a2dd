#include "core/process/part_files.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <fmt/format.h>

namespace korvallin::process {
namespace {

namespace fs = std::filesystem;

// The part names this process holds; a name is unique in the process whatever its folder.
struct HeldNames {
  std::mutex mu;
  std::set<std::string> names;  // guarded by mu
};

HeldNames& held_names() {
  static HeldNames names;
  return names;
}

bool is_held(const std::string& name) {
  auto& held = held_names();
  std::lock_guard lock(held.mu);
  return held.names.contains(name);
}

// The process a part (".{name}.{pid}-{n}.part") belongs to; none for any other name.
std::optional<pid_t> part_owner(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(".part")) return std::nullopt;
  name.remove_suffix(std::string_view(".part").size());
  const auto dash = name.rfind('-');
  const auto dot = name.rfind('.', dash);
  if (dash == std::string_view::npos || dot == std::string_view::npos || dot == 0) return std::nullopt;
  const auto digits = [](std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::string_view pid = name.substr(dot + 1, dash - dot - 1);
  if (!digits(pid) || !digits(name.substr(dash + 1)) || pid.size() > 9) return std::nullopt;
  pid_t owner = 0;
  std::from_chars(pid.data(), pid.data() + pid.size(), owner);
  if (owner <= 0) return std::nullopt;
  return owner;
}

// Over when its process has died, or, for this process, when no name of it is held any more (a
// process of an earlier start that had the same id).
bool download_over(pid_t owner, const std::string& name) {
  if (owner == ::getpid()) return !is_held(name);
  return ::kill(owner, 0) != 0 && errno == ESRCH;
}

}  // namespace

PartName::PartName(const fs::path& target) {
  static std::atomic<std::uint64_t> counter{0};
  path_ = target.parent_path() / fmt::format(".{}.{}-{}.part", target.filename().string(), ::getpid(), ++counter);
  auto& held = held_names();
  std::lock_guard lock(held.mu);
  held.names.insert(path_.filename().string());
}

PartName::~PartName() {
  auto& held = held_names();
  std::lock_guard lock(held.mu);
  held.names.erase(path_.filename().string());
}

std::size_t remove_dead_parts(const fs::path& dir, std::string_view prefix) {
  const auto folder = OpenFolder::open(dir, /*follow_link=*/true);
  return folder ? remove_dead_parts(*folder, prefix) : 0;
}

std::size_t remove_dead_parts(const OpenFolder& dir, std::string_view prefix) {
  std::size_t removed = 0;
  for (const std::string& name : dir.names()) {
    const auto owner = name.starts_with(prefix) ? part_owner(name) : std::nullopt;
    if (!owner || !dir.holds_regular_file(name) || !download_over(*owner, name)) continue;
    if (::unlinkat(dir.fd(), name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

}  // namespace korvallin::process
