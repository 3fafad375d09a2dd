// Who may run the root program, and whether it may trust its own file.
#pragma once

#include <filesystem>
#include <string>

namespace korvallin::vpn_root {

// Empty when `program` and every directory above it belong to root and no one else can
// write them; else why not. Anyone able to replace the file could run code as root.
std::string unsafe_install_reason(const std::filesystem::path& program);

}  // namespace korvallin::vpn_root
