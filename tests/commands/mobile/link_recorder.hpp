// A program named "xdg-open", first on PATH while the fixture lives, that records the arguments
// of every start in a file of its own.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/secure/secure_fixture.hpp"

namespace korvallin::testing {

class LinkRecorder {
 public:
  explicit LinkRecorder(const std::filesystem::path& dir) : bin_(dir / "bin"), records_(dir / "records") {
    std::filesystem::create_directories(bin_);
    std::filesystem::create_directories(records_);
    const auto program = bin_ / "xdg-open";
    // Written aside and renamed, so a reader never sees half a record.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << records_.string() << "/.'$$ && mv '"
                           << records_.string() << "/.'$$ '" << records_.string() << "/'$$\n";
    ::chmod(program.c_str(), 0755);
    const char* path = std::getenv("PATH");
    path_.emplace("PATH", bin_.string() + ":" + (path ? path : ""));
  }

  const std::filesystem::path& bin() const { return bin_; }

  // The argument lists recorded so far, in no particular order.
  std::vector<std::vector<std::string>> starts() const {
    std::vector<std::vector<std::string>> all;
    for (const auto& entry : std::filesystem::directory_iterator(records_)) {
      if (entry.path().filename().string().starts_with(".")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<std::string> args;
      for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
      all.push_back(std::move(args));
    }
    return all;
  }

  // Waits until `count` starts are recorded (the opener runs detached, after the answer).
  std::vector<std::vector<std::string>> wait_for(std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto got = starts();
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      got = starts();
    }
    return got;
  }

 private:
  std::filesystem::path bin_;
  std::filesystem::path records_;
  std::optional<ScopedEnv> path_;
};

}  // namespace korvallin::testing
