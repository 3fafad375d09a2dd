// Who may run the root program, and whether it may trust its own file.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/vpn/vpn_system.hpp"

namespace korvallin::vpn_root {

// Empty when `program` and every directory above it belong to root and no one else can
// write them; else why not. Anyone able to replace the file could run code as root.
std::string unsafe_install_reason(const std::filesystem::path& program);

// The system, seeing as files only those that only root can write: no program another user
// could replace is ever started as root.
std::unique_ptr<vpn::VpnSystem> root_owned_only(std::unique_ptr<vpn::VpnSystem> system);

// PATH for the programs started as root (wg-quick looks up its own tools): the system's
// folders, then /usr/local's when only root can write them.
std::string trusted_program_path();

}  // namespace korvallin::vpn_root
