// Where installers live and what they are called: the per-user "updates" folder (owner-only),
// "korvallin-update-{version}.run", and the sweep of stale mobile packages beside them.
#pragma once

#include <filesystem>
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
// a folder that is a file included.
Result<void> prepare_updates_folder(const std::filesystem::path& folder);

// Deletes the stale mobile packages in the target's folder: names ending in ".apk" that begin
// with "korvallin-update" or are "korvallin.apk" or "install-ready.apk". Never fails.
void sweep_stale_packages(const std::filesystem::path& target);

// The URL to fetch: an "http://" or "https://" URL as it is, anything else as a path on the
// server at `base_url` (not under "/api/v1").
std::string resolve_download_url(std::string_view base_url, std::string_view url);

}  // namespace korvallin::updates
