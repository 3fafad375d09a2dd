// Files the page hands over in pieces before one upload: each held in memory under the page's
// upload id until it is taken. Bounded in size per file and in count; any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "error.hpp"

namespace korvallin::commands {

inline constexpr std::size_t kMaxUploadBytes = std::size_t{50} << 20;

class StagedUploads {
 public:
  using Clock = std::chrono::steady_clock;

  // Appends `piece` at `offset`, which must be the bytes held so far; the total size so far.
  // A file idle longer than `idle_limit` is dropped when another piece arrives.
  Result<std::size_t> append(const std::string& id, std::uint64_t offset, std::span<const std::uint8_t> piece,
                             Clock::time_point now = Clock::now());
  // The whole file, which is then no longer held; Other when the id holds nothing.
  Result<std::vector<std::uint8_t>> take(const std::string& id);
  void drop(const std::string& id);

  static constexpr std::size_t kMaxFiles = 4;
  static constexpr std::chrono::minutes idle_limit{5};

 private:
  struct File {
    std::vector<std::uint8_t> bytes;
    Clock::time_point touched;
  };
  std::mutex mu_;
  std::map<std::string, File> files_;  // guarded by mu_
};

}  // namespace korvallin::commands
