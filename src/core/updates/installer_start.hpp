// Starts a downloaded installer: only a file directly inside the updates folder (links
// resolved, the file itself not a link), opened once, verified against the pinned key from
// that descriptor and run from it, detached; the host goes on running.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/updates/installer_signature.hpp"
#include "error.hpp"

namespace korvallin::updates {

// Other "update path is empty" for "", else Other for a file outside the folder, one that
// cannot be opened, one whose signature does not verify, or a start the system refuses.
Result<void> start_installer(std::string_view path, const std::filesystem::path& updates_folder,
                             const PublicKey& key);

}  // namespace korvallin::updates
