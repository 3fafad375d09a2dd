// The self-update commands: check_update, download_update and install_update. Downloads run
// on a transport of their own on a two-thread pool of this family, so writing a large
// installer never holds the network loop; the commands themselves are coroutine tasks.
#pragma once

#include <filesystem>
#include <optional>

#include "core/api/client.hpp"
#include "core/updates/installer_download.hpp"
#include "core/updates/installer_signature.hpp"
#include "core/updates/progress.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

struct UpdatesOptions {
  std::filesystem::path updates_folder;     // empty: none could be found, downloads fail
  updates::ProgressSink progress = nullptr;  // "update-download-progress" to every window
  updates::Pause pause = nullptr;            // none: real timers
  std::optional<updates::PublicKey> key{};   // none: the release key pinned at build time
};

void register_updates(dispatch::Dispatcher& d, api::ApiClient& api, UpdatesOptions options);

}  // namespace korvallin::commands
