// Where installers live and what they are called: the per-user "updates" folder (owner-only),
// "korvallin-update-{version}.run", and the sweep of what a download leaves there.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace korvallin::updates {

// The version part when none is given; a fixed text, not the application's own version.
inline constexpr std::string_view kFallbackFileVersion = "0.2.56";

// ASCII letters, digits, ".", "_" and "-" stay; every other character (a multi-byte one as a
// whole) becomes one "_".
std::string clean_version_for_file_name(std::string_view version);

// "korvallin-update-{clean version, or the fallback when absent or empty}.run".
std::string installer_file_name(const std::optional<std::string>& package_version);

// Creates `folder` (and its parents) and makes it owner-only; the system's text on failure,
// a folder that is a file included. A folder that is a symbolic link is refused and left as it is.
Result<void> prepare_updates_folder(const std::filesystem::path& folder);

// Whether an installer ("korvallin-update-{version}.run") in the folder may still be started.
using InstallerInUse = std::function<bool(std::string_view file_name)>;

// Deletes what is ours and no longer needed in the updates folder: the parts of downloads that
// are over (killed part-way, here or in an earlier start), the stale mobile packages (names ending
// in ".apk" that begin with "korvallin-update" or are "korvallin.apk" or "install-ready.apk"), and
// every installer that `in_use` does not name. Other names, links and files a live process holds
// (process/held_files.hpp) stay; a folder that is a symbolic link is not swept. Never fails.
void sweep_updates_folder(const std::filesystem::path& folder, const InstallerInUse& in_use);

// At start no download runs yet and the page holds no installer: only one newer than `running`
// may still be started (install_update refuses any other).
void sweep_updates_folder_at_start(const std::filesystem::path& folder, std::string_view running);

// Puts a checked download `part` in place as `target` (owner-only), held by this process until a
// later download in the same folder puts another there, and sweeps the folder of every other
// installer. The system's text on failure.
Result<void> put_installer_in_place(const std::filesystem::path& part, const std::filesystem::path& target);

// Before a download of `target`: removes what that name holds unless another process holds it.
void clear_installer_target(const std::filesystem::path& target);

// The URL to fetch: an "http://" or "https://" URL as it is, anything else as a path on the
// server at `base_url` (not under "/api/v1").
std::string resolve_download_url(std::string_view base_url, std::string_view url);

}  // namespace korvallin::updates
