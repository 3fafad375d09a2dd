#include "shell/media_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "app/asset_path.hpp"
#include "shell/ascii.hpp"

namespace korvallin::shell {
namespace fs = std::filesystem;
namespace {

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) {}
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::string_view mime_for(const fs::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
      {".jpg", "image/jpeg"},  {".jpeg", "image/jpeg"}, {".png", "image/png"},   {".gif", "image/gif"},
      {".webp", "image/webp"}, {".avif", "image/avif"}, {".bmp", "image/bmp"},   {".svg", "image/svg+xml"},
      {".mp4", "video/mp4"},   {".m4v", "video/mp4"},   {".webm", "video/webm"}, {".mov", "video/quicktime"},
      {".mp3", "audio/mpeg"},  {".m4a", "audio/mp4"},   {".ogg", "audio/ogg"},   {".opus", "audio/ogg"},
      {".oga", "audio/ogg"},   {".wav", "audio/wav"},   {".flac", "audio/flac"}, {".pdf", "application/pdf"},
  }};
  const std::string ext = ascii_lower(file.extension().string());
  const auto it =
      std::ranges::find(kTypes, std::string_view(ext), &std::pair<std::string_view, std::string_view>::first);
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

bool is_inside(const fs::path& file, const fs::path& root) {
  const auto [root_end, file_it] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  return root_end == root.end() && file_it != file.end();
}

// Resolves the request to a file inside the root, or answers the refusal.
std::variant<fs::path, HttpResponse> locate(const fs::path& media_root, std::string_view encoded_path) {
  const auto decoded = app::percent_decode(encoded_path);
  if (!decoded || decoded->find('\0') != std::string::npos) return text_response(400, "malformed media path");
  const fs::path requested = fs::path(*decoded).lexically_normal();
  std::error_code ec;
  const fs::path root = fs::canonical(media_root, ec);
  if (ec) return text_response(404, "media cache is missing");
  const bool under_root = is_inside(requested, media_root.lexically_normal()) || is_inside(requested, root);
  if (!requested.is_absolute() || !under_root) return text_response(403, "path is outside the media cache");
  const fs::path real = fs::canonical(requested, ec);
  if (ec) return text_response(404, "media file not found");
  // A symbolic link inside the cache must not lead out of it.
  if (!is_inside(real, root)) return text_response(403, "path is outside the media cache");
  return real;
}

std::string read_span(int fd, std::uint64_t offset, std::uint64_t length) {
  std::string body(length, '\0');
  std::uint64_t done = 0;
  while (done < length) {
    const auto n = ::pread(fd, body.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::uint64_t>(n);
  }
  body.resize(done);
  return body;
}

HttpResponse file_response(int fd, std::uint64_t size, std::string_view mime, std::optional<std::string_view> range) {
  HttpResponse response;
  response.headers = {{"Content-Type", std::string(mime)},
                      {"Accept-Ranges", "bytes"},
                      // Cached files come from other people: never let one run as a page of the app origin.
                      {"Content-Security-Policy", "sandbox"},
                      {"X-Content-Type-Options", "nosniff"}};
  auto wanted = parse_byte_range(range, size);
  if (std::holds_alternative<WholeFile>(wanted) && size > kMaxMediaChunk) wanted = ByteRange{0, kMaxMediaChunk - 1};
  if (std::holds_alternative<Unsatisfiable>(wanted)) {
    response.status = 416;
    response.headers.emplace_back("Content-Range", fmt::format("bytes */{}", size));
    return response;
  }
  if (const auto* span = std::get_if<ByteRange>(&wanted)) {
    response.status = 206;
    response.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", span->first, span->last, size));
    response.body = read_span(fd, span->first, span->last - span->first + 1);
    return response;
  }
  response.body = read_span(fd, 0, size);
  return response;
}

}  // namespace

std::variant<WholeFile, ByteRange, Unsatisfiable> parse_byte_range(std::optional<std::string_view> header,
                                                                   std::uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header || !header->starts_with(kUnit)) return WholeFile{};
  std::string_view spec = header->substr(kUnit.size());
  // Several ranges in one request are answered as the whole file.
  if (spec.find(',') != std::string_view::npos) return WholeFile{};
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return WholeFile{};
  const auto number = [](std::string_view digits) -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
  };
  const auto first = number(spec.substr(0, dash));
  const auto last = number(spec.substr(dash + 1));
  ByteRange range;
  if (first) {
    if (*first >= size) return Unsatisfiable{};
    if (last && *last < *first) return WholeFile{};
    range = {*first, std::min(last.value_or(size - 1), size - 1)};
  } else {
    if (!last || *last == 0 || size == 0) return Unsatisfiable{};
    range = {size - std::min(*last, size), size - 1};
  }
  range.last = std::min(range.last, range.first + kMaxMediaChunk - 1);
  return range;
}

HttpResponse serve_media_file(const fs::path& media_root, std::string_view encoded_path,
                              std::optional<std::string_view> range_header) {
  auto located = locate(media_root, encoded_path);
  if (auto* refusal = std::get_if<HttpResponse>(&located)) return std::move(*refusal);
  const auto& file = std::get<fs::path>(located);
  const ReadOnlyFile opened(file);
  struct stat info {};
  if (opened.fd() < 0 || ::fstat(opened.fd(), &info) != 0 || !S_ISREG(info.st_mode))
    return text_response(404, "media file not found");
  return file_response(opened.fd(), static_cast<std::uint64_t>(info.st_size), mime_for(file), range_header);
}

}  // namespace korvallin::shell
