// Download parts named for the process that writes them, ".{target name}.{pid}-{n}.part" beside
// their target, and the sweep of those whose download is over: its process has died, or it is this
// process and the name is no longer held. So a download killed part-way leaves nothing behind for
// ever, and a part still being written, here or in another process, is never touched. Any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "core/process/open_folder.hpp"

namespace korvallin::process {

// A new part name beside `target`, held by this process until destroyed. The file itself is the
// holder's to create and remove.
class PartName {
 public:
  explicit PartName(const std::filesystem::path& target);
  ~PartName();
  PartName(const PartName&) = delete;
  PartName& operator=(const PartName&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Removes the regular files in `dir` whose names begin with `prefix`, are named as parts, and whose
// download is over; answers how many went. Never fails.
std::size_t remove_dead_parts(const std::filesystem::path& dir, std::string_view prefix);
std::size_t remove_dead_parts(const OpenFolder& dir, std::string_view prefix);

}  // namespace korvallin::process
