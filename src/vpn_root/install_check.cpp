#include "vpn_root/install_check.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

namespace korvallin::vpn_root {

std::string unsafe_install_reason(const std::filesystem::path& program) {
  for (std::filesystem::path path = program;; path = path.parent_path()) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return fmt::format("{} cannot be checked", path.string());
    if (st.st_uid != 0) return fmt::format("{} does not belong to root", path.string());
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return fmt::format("{} is writable by others than root", path.string());
    if (path == path.root_path()) return {};
  }
}

}  // namespace korvallin::vpn_root
