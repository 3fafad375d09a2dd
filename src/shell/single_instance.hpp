// One running copy per user: a lock file plus a private local socket that takes over later starts.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "error.hpp"

namespace korvallin::shell {

// What a later start hands to the running copy.
struct SecondStart {
  std::vector<std::string> args;  // argv, program path first
  std::string cwd;
};

// Where the lock and the socket live: a private directory under $XDG_RUNTIME_DIR, else
// under the data directory.
std::filesystem::path instance_directory(const std::filesystem::path& data_dir, std::string_view identifier);

class SingleInstance {
 public:
  // The first copy gets the guard (lock held, socket listening). A later copy hands `me`
  // to the running one, says so on standard output and gets nullptr: it must end without
  // opening anything.
  static Result<std::unique_ptr<SingleInstance>> claim(const std::filesystem::path& dir, const SecondStart& me);
  // The guard over a lock this process holds and a socket it listens on in `dir`: what a claim made before
  // this process became the host (exec) left it.
  static std::unique_ptr<SingleInstance> adopt(const std::filesystem::path& dir, int lock_fd, int listening_fd);

  struct Handles {
    int lock_fd;
    int listening_fd;
  };
  // Gives both up, still open and the socket file left in place, to the program this process becomes.
  Handles release();

  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();

  // Accepts hand-overs from processes of the same user; `on_second` runs on `executor`.
  void serve(boost::asio::any_io_executor executor, std::function<void(SecondStart)> on_second);
  // Takes no more hand-overs (before the executor goes) but keeps the lock until destroyed, so a
  // later start waits until this copy has let go of everything it holds.
  void stop_serving();

 private:
  struct Impl;
  explicit SingleInstance(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

// The wire form of a hand-over, and its reading (empty on malformed input).
std::string encode_second_start(const SecondStart& start);
std::optional<SecondStart> decode_second_start(std::string_view text);

}  // namespace korvallin::shell
