#include "vpn_root/install_check.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

namespace korvallin::vpn_root {

namespace {

// `path` has no links left: every part of it is checked as it is.
std::string unsafe_chain_reason(const std::filesystem::path& path) {
  for (std::filesystem::path part = path;; part = part.parent_path()) {
    struct stat st {};
    if (::lstat(part.c_str(), &st) != 0) return fmt::format("{} cannot be checked", part.string());
    if (st.st_uid != 0) return fmt::format("{} does not belong to root", part.string());
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return fmt::format("{} is writable by others than root", part.string());
    if (part == part.root_path()) return {};
  }
}

}  // namespace

std::string unsafe_install_reason(const std::filesystem::path& program) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::canonical(program, error);
  if (error) return fmt::format("{} cannot be checked", program.string());
  // The folder holding a link as well: whoever can write it could point the link elsewhere.
  const std::filesystem::path folder = std::filesystem::canonical(program.parent_path(), error);
  if (error) return fmt::format("{} cannot be checked", program.parent_path().string());
  if (std::string reason = unsafe_chain_reason(target); !reason.empty()) return reason;
  return unsafe_chain_reason(folder);
}

namespace {

class RootOwnedOnly final : public vpn::VpnSystem {
 public:
  explicit RootOwnedOnly(std::unique_ptr<vpn::VpnSystem> system) : system_(std::move(system)) {}
  Result<ProgramExit> run(const ProgramRun& run) override { return system_->run(run); }
  bool is_regular_file(const std::filesystem::path& path) override {
    return system_->is_regular_file(path) && unsafe_install_reason(path).empty();
  }
  std::optional<bool> interface_up(std::string_view name) override { return system_->interface_up(name); }
  std::optional<std::string> read_text(const std::filesystem::path& path) override { return system_->read_text(path); }
  void sleep_for(std::chrono::milliseconds wait) override { system_->sleep_for(wait); }

 private:
  std::unique_ptr<vpn::VpnSystem> system_;
};

}  // namespace

std::unique_ptr<vpn::VpnSystem> root_owned_only(std::unique_ptr<vpn::VpnSystem> system) {
  return std::make_unique<RootOwnedOnly>(std::move(system));
}

std::string trusted_program_path() {
  std::string path = "/usr/sbin:/usr/bin:/sbin:/bin";
  for (const char* local : {"/usr/local/sbin", "/usr/local/bin"})
    if (unsafe_install_reason(local).empty()) path += std::string(":") + local;
  return path;
}

}  // namespace korvallin::vpn_root
