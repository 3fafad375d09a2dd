// The tunnel configuration never stays in the data directory: it holds the private key in
// clear, and the root program gets it on standard input. An earlier version kept it there as
// "TARNIVElkos.conf"; that file is removed.
#pragma once

#include <filesystem>

#include "error.hpp"

namespace korvallin::vpn {

// Creates `data_dir` (0700) first, then removes the configuration file an earlier version left.
Result<void> remove_stale_wg_config(const std::filesystem::path& data_dir);

}  // namespace korvallin::vpn
