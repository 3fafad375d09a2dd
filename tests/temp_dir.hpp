// A private folder, removed with everything in it when dropped; for the host tests and the fuzz
// harnesses alike (no test framework here). A folder that cannot be made ends the run.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvallin::testing {

class TempDir {
 public:
  explicit TempDir(std::string_view name = "secure") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("korvallin-" + std::string(name) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace korvallin::testing
