#include "shell/deep_link.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "shell/ascii.hpp"

namespace korvallin::shell {
namespace fs = std::filesystem;
namespace {

// A URL here is "<scheme>:<rest>" with an RFC 3986 scheme and no spaces or control characters.
std::optional<std::string> url_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == 0 || colon == std::string_view::npos || colon + 1 == url.size()) return std::nullopt;
  const auto scheme = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return std::nullopt;
  const auto scheme_char = [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; };
  if (!std::ranges::all_of(scheme, scheme_char)) return std::nullopt;
  if (std::ranges::any_of(url, [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) return std::nullopt;
  return ascii_lower(scheme);
}

// Exec= quoting of the desktop entry format: reserved characters need a quoted argument.
std::string quote_exec_argument(const std::string& arg) {
  std::string quoted = "\"";
  for (const char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string desktop_entry(std::string_view product_name, const fs::path& executable,
                          const std::vector<std::string>& schemes) {
  std::string mime_types;
  for (const auto& scheme : schemes) mime_types += fmt::format("x-scheme-handler/{};", scheme);
  // Backslashes in Exec are themselves escaped once more by the key-value format.
  std::string exec = quote_exec_argument(executable.string());
  for (auto at = exec.find('\\'); at != std::string::npos; at = exec.find('\\', at + 2)) exec.insert(at, 1, '\\');
  return fmt::format(
      "[Desktop Entry]\nType=Application\nName={}\nExec={} %u\nTerminal=false\nNoDisplay=true\nMimeType={}\n",
      product_name, exec, mime_types);
}

Result<void> write_file_atomically(const fs::path& file, const std::string& content) {
  const fs::path temp = file.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << content;
    if (!out.flush()) return std::unexpected(AppError::other(fmt::format("cannot write {}", temp.string())));
  }
  std::error_code ec;
  fs::rename(temp, file, ec);
  if (ec) return std::unexpected(AppError::other(fmt::format("cannot write {}: {}", file.string(), ec.message())));
  return {};
}

}  // namespace

std::optional<std::string> deep_link_argument(const std::vector<std::string>& args,
                                              const std::vector<std::string>& schemes) {
  if (args.size() != 2) return std::nullopt;
  const auto scheme = url_scheme(args[1]);
  if (!scheme) return std::nullopt;
  const bool configured = std::ranges::any_of(schemes, [&](const std::string& s) { return ascii_lower(s) == *scheme; });
  return configured ? std::optional(args[1]) : std::nullopt;
}

void DeepLinkService::take_start_arguments(const std::vector<std::string>& args) {
  auto link = deep_link_argument(args, schemes_);
  if (!link) return;
  std::lock_guard lock(mu_);
  current_ = {std::move(*link)};
}

void DeepLinkService::take_second_start(const std::vector<std::string>& args, AppHandle& app) {
  auto link = deep_link_argument(args, schemes_);
  if (!link) return;
  std::lock_guard lock(mu_);
  current_ = {*link};
  app.emit(kDeepLinkEvent, nlohmann::json::array({*link}));
}

nlohmann::json DeepLinkService::current() const {
  std::lock_guard lock(mu_);
  return current_.empty() ? nlohmann::json(nullptr) : nlohmann::json(current_);
}

Plugin DeepLinkService::plugin(std::shared_ptr<DeepLinkService> self) const {
  return Plugin{"deep-link", [self = std::move(self)](Invocation& call) {
                  if (call.name() != "get_current") return false;
                  Invocation taken = std::move(call);
                  taken.resolve(self->current().dump());
                  return true;
                }};
}

Result<fs::path> write_scheme_handler_entry(const fs::path& applications_dir, std::string_view identifier,
                                            std::string_view product_name, const fs::path& executable,
                                            const std::vector<std::string>& schemes) {
  std::error_code ec;
  fs::create_directories(applications_dir, ec);
  if (ec)
    return std::unexpected(
        AppError::other(fmt::format("cannot create {}: {}", applications_dir.string(), ec.message())));
  const fs::path file = applications_dir / fmt::format("{}.desktop", identifier);
  const std::string content = desktop_entry(product_name, executable, schemes);
  std::ifstream existing(file);
  std::stringstream old;
  old << existing.rdbuf();
  if (existing && old.str() == content) return file;
  if (auto written = write_file_atomically(file, content); !written) return std::unexpected(written.error());
  return file;
}

std::optional<fs::path> user_applications_dir() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && data_home[0] == '/') return fs::path(data_home) / "applications";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return fs::path(home) / ".local/share/applications";
  return std::nullopt;
}

}  // namespace korvallin::shell
