// Deep links of the configured schemes: the current link, second-start links and the desktop entry.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "shell/shell.hpp"

namespace korvallin::shell {

inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

// The link when `args` (program path first) is exactly one URL of one of `schemes`.
std::optional<std::string> deep_link_argument(const std::vector<std::string>& args,
                                              const std::vector<std::string>& schemes);

// Thread-safe.
class DeepLinkService {
 public:
  explicit DeepLinkService(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}

  // The first start's own link becomes the current one, without an event.
  void take_start_arguments(const std::vector<std::string>& args);
  // A later start's link replaces the current one; emitted under the lock so links keep their order.
  void take_second_start(const std::vector<std::string>& args, AppHandle& app);
  // null, or the list of current links.
  nlohmann::json current() const;

  // The command group "deep-link": get_current.
  Plugin plugin(std::shared_ptr<DeepLinkService> self) const;

 private:
  std::vector<std::string> schemes_;
  mutable std::mutex mu_;
  std::vector<std::string> current_;  // guarded by mu_
};

// Writes (when it changed) the desktop entry that makes the system open links of
// `schemes` with `executable`: <applications_dir>/<identifier>.desktop.
Result<std::filesystem::path> write_scheme_handler_entry(const std::filesystem::path& applications_dir,
                                                         std::string_view identifier, std::string_view product_name,
                                                         const std::filesystem::path& executable,
                                                         const std::vector<std::string>& schemes);

// $XDG_DATA_HOME/applications, else ~/.local/share/applications.
std::optional<std::filesystem::path> user_applications_dir();

}  // namespace korvallin::shell
