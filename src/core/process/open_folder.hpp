// A folder open by descriptor, so what is listed and removed is in that folder even when its path
// is later made to name another. Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "error.hpp"

namespace korvallin::process {

class OpenFolder {
 public:
  // Other with the system's text for a path that is no folder; with `follow_link` false also for
  // a symbolic link (only the last component is checked).
  static Result<OpenFolder> open(const std::filesystem::path& path, bool follow_link);
  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&&) = delete;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder();

  int fd() const { return fd_; }
  // The names in it, "." and ".." left out; none when it cannot be read.
  std::vector<std::string> names() const;
  // Whether `name` is a regular file itself (a link to one is not).
  bool holds_regular_file(const std::string& name) const;

 private:
  explicit OpenFolder(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace korvallin::process
