// Finished files a process still uses (an installer it downloaded, or one it runs) are held with a
// shared advisory lock (flock); a sweep, in any process, removes such a file only under an
// exclusive one, so it leaves a held file alone. The lock belongs to the open file, so a program
// run from a held descriptor keeps it until it ends. Any thread.
#pragma once

#include <filesystem>
#include <string>

#include "core/process/open_folder.hpp"
#include "error.hpp"

namespace korvallin::process {

// Holds the file open at `fd` for as long as that open file lives; waits while a sweep removes it.
Result<void> hold_open_file(int fd);

// The file at `path` (not a link) opened and held; released when destroyed.
class FileHold {
 public:
  static Result<FileHold> of(const std::filesystem::path& path);
  FileHold(FileHold&& other) noexcept;
  FileHold& operator=(FileHold&& other) noexcept;
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;
  ~FileHold();

  int fd() const { return fd_; }

 private:
  explicit FileHold(int fd) : fd_(fd) {}
  int fd_;
};

// Removes the regular file `name` in `folder` unless some process holds it; true when it went.
bool remove_unless_held(const OpenFolder& folder, const std::string& name);

}  // namespace korvallin::process
