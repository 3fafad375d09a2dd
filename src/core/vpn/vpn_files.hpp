// The tunnel configuration's file "TARNIVElkos.conf" in the data directory.
#pragma once

#include <filesystem>
#include <string_view>

#include "error.hpp"

namespace korvallin::vpn {

// Creates `data_dir` (0700) first; does not look at the file.
Result<std::filesystem::path> wg_config_path(const std::filesystem::path& data_dir);

// It holds the private key: written 0600 through a temporary file and a rename.
Result<void> save_wg_config(const std::filesystem::path& data_dir, std::string_view text);

}  // namespace korvallin::vpn
