// Starts a downloaded installer: only a file directly inside the updates folder (the folder
// itself not a link, links above it resolved, the file itself not a link), opened once, verified
// against the pinned key from that descriptor and run from it, detached and holding its file
// (process/held_files.hpp); the host goes on running.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/updates/installer_signature.hpp"
#include "error.hpp"

namespace korvallin::updates {

// The versions a start is checked against: the running one, and the update check's when the
// caller carried it here.
struct VersionRule {
  std::string running;
  std::optional<std::string> offered;
};

// Other "update path is empty" for "", else Other for a file outside the folder, one that
// cannot be opened, one whose signature does not verify, one whose signed version is missing,
// not newer than the running one or not the offered one (a Russian text), or a start the
// system refuses.
Result<void> start_installer(std::string_view path, const std::filesystem::path& updates_folder,
                             const PublicKey& key, const VersionRule& versions);

}  // namespace korvallin::updates
