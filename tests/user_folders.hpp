// Every per-user folder a host finds through the environment (config, data, cache, runtime, downloads, and the home
// each falls back to) at a scratch folder of the test's own: a host a test starts sweeps its updates folder and
// temporary files at start, and must never reach those of the person running the suite.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/secure/secure_fixture.hpp"

namespace korvallin::testing {

class ScratchUserFolders {
 public:
  // The config folder is `root`/config, where the tests look for the data key.
  explicit ScratchUserFolders(const fs::path& root)
      : home_("HOME", (root / "home").string()),
        config_("XDG_CONFIG_HOME", (root / "config").string()),
        data_("XDG_DATA_HOME", (root / "data-home").string()),
        cache_("XDG_CACHE_HOME", (root / "cache").string()),
        runtime_("XDG_RUNTIME_DIR", private_folder(root / "run")),
        downloads_("XDG_DOWNLOAD_DIR", (root / "downloads").string()) {}

 private:
  // The runtime folder must exist and be the owner's alone.
  static std::string private_folder(const fs::path& path) {
    fs::create_directories(path);
    ::chmod(path.c_str(), 0700);
    return path.string();
  }

  ScopedEnv home_;
  ScopedEnv config_;
  ScopedEnv data_;
  ScopedEnv cache_;
  ScopedEnv runtime_;
  ScopedEnv downloads_;
};

}  // namespace korvallin::testing
