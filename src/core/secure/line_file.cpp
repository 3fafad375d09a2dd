#include "core/secure/line_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace korvallin {
namespace {

AppError system_error(int code) { return AppError::other(std::system_category().message(code)); }

}  // namespace

Result<void> append_line(const std::filesystem::path& file, std::string_view line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(system_error(errno));
  std::string record;
  record.reserve(line.size() + 1);
  record.append(line).push_back('\n');
  const ssize_t written = ::write(fd, record.data(), record.size());
  const int write_errno = errno;
  const int closed = ::close(fd);
  if (written < 0) return std::unexpected(system_error(write_errno));
  if (static_cast<std::size_t>(written) != record.size()) return std::unexpected(system_error(ENOSPC));
  if (closed != 0) return std::unexpected(system_error(errno));
  return {};
}

}  // namespace korvallin
