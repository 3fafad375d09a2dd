#include "core/secure/atomic_file.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace korvallin {
namespace {

namespace fs = std::filesystem;

AppError os_error(int err) {
  return AppError::other(std::error_code(err, std::system_category()).message());
}

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closing can report a deferred write error, so callers that wrote must check it.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

// A temporary file that is removed unless it was renamed into place.
class TempFile {
 public:
  explicit TempFile(fs::path path) : path_(std::move(path)) {}
  TempFile(TempFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const fs::path& path() const { return path_; }
  void renamed() { path_.clear(); }

 private:
  fs::path path_;
};

Result<void> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(os_error(errno));
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

fs::path directory_of(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

constexpr std::string_view kTempMarker = ".tmp-";
constexpr std::size_t kTempSuffix = 6;  // the "XXXXXX" that mkostemp fills

std::string temp_pattern(const fs::path& file) {
  return (directory_of(file) / fmt::format(".{}{}{}", file.filename().string(), kTempMarker,
                                           std::string(kTempSuffix, 'X')))
      .string();
}

bool is_temp_name(std::string_view name) {
  if (!name.starts_with('.') || name.size() < 1 + 1 + kTempMarker.size() + kTempSuffix) return false;
  const std::string_view suffix = name.substr(name.size() - kTempSuffix);
  const std::string_view before = name.substr(0, name.size() - kTempSuffix);
  return before.ends_with(kTempMarker) && std::ranges::all_of(suffix, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

// Written and flushed beside `file`, so the final rename stays within one file system.
Result<TempFile> write_temp_file(const fs::path& file, std::string_view content) {
  std::string pattern = temp_pattern(file);
  // mkostemp creates the file with mode 0600.
  const int raw_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (raw_fd < 0) return std::unexpected(os_error(errno));
  UniqueFd fd(raw_fd);
  TempFile temp{fs::path(pattern)};
  if (auto written = write_all(fd.get(), content); !written) return std::unexpected(written.error());
  if (::fsync(fd.get()) != 0) return std::unexpected(os_error(errno));
  if (fd.close() != 0) return std::unexpected(os_error(errno));
  return temp;
}

// Makes the rename itself durable. The new content is already in place, so a directory
// that cannot be flushed (some file systems refuse) does not turn the write into a failure.
void sync_directory_of(const fs::path& file) {
  UniqueFd dir(::open(directory_of(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

Result<void> write_file_atomically(const fs::path& file, std::string_view content) {
  auto temp = write_temp_file(file, content);
  if (!temp) return std::unexpected(temp.error());
  if (::rename(temp->path().c_str(), file.c_str()) != 0) return std::unexpected(os_error(errno));
  temp->renamed();
  sync_directory_of(file);
  return {};
}

Result<bool> create_file_atomically(const fs::path& file, std::string_view content) {
  auto temp = write_temp_file(file, content);
  if (!temp) return std::unexpected(temp.error());
  // link() refuses to replace an existing name, unlike rename(); the temporary name goes
  // away with `temp` either way.
  if (::link(temp->path().c_str(), file.c_str()) != 0) {
    if (errno == EEXIST) return false;
    return std::unexpected(os_error(errno));
  }
  sync_directory_of(file);
  return true;
}

std::size_t remove_stale_temporary_files(const fs::path& dir, std::chrono::seconds older_than) {
  const auto cutoff = fs::file_time_type::clock::now() - older_than;
  std::size_t removed = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    if (!is_temp_name(it->path().filename().string()) || it->is_symlink(entry_ec) ||
        !it->is_regular_file(entry_ec) || it->last_write_time(entry_ec) > cutoff || entry_ec) {
      continue;
    }
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

Result<std::optional<std::string>> read_file(const fs::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0 && errno == ENOENT) return std::optional<std::string>{};
  if (fd.get() < 0) return std::unexpected(os_error(errno));
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(os_error(errno));
    if (n == 0) return std::optional<std::string>{std::move(content)};
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace korvallin
