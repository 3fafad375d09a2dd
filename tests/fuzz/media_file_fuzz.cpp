// The media cache's answer to a request: the input is the path after the cache folder, then,
// after a line break, the Range header. Only files inside the cache are served (a file outside,
// reached by ".." or by a link, never is), and what is served is the file's bytes where the
// answer says they are. Any range read against any size stays inside the file and its chunk.
#include <charconv>
#include <fstream>
#include <limits>
#include <map>
#include <string>

#include "fuzz_check.hpp"
#include "shell/media_files.hpp"
#include "tests/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace korvallin::shell;
using korvallin::fuzz::require;

// Files of distinct sizes, so that a size names the file an answer came from.
struct MediaCache {
  korvallin::testing::TempDir folder{"fuzz-media"};
  fs::path root = folder.path() / "media";
  std::map<std::uint64_t, std::string> inside;

  MediaCache() {
    fs::create_directories(root / "sub");
    put(root / "empty.bin", "");
    put(root / "a.png", std::string("\x89PNG") + std::string(296, 'p'));
    put(root / "sub" / "b.mp4", pattern(1000));
    // Outside the cache, reached by a link inside it and by "..".
    std::ofstream(folder.path() / "secret.txt")
        << "seventy-seven bytes that must never leave through the media cache answer..";
    fs::create_symlink(folder.path() / "secret.txt", root / "link.png");
    fs::create_symlink(root / "a.png", root / "sub" / "inner.png");
  }

  void put(const fs::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
    require(inside.emplace(content.size(), content).second, "inside files differ in size");
  }

  static std::string pattern(std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i) out += static_cast<char>('a' + i * 7 % 26);
    return out;
  }
};

const std::string* header(const HttpResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::uint64_t number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  require(ec == std::errc{} && end == text.data() + text.size(), "a Content-Range number");
  return value;
}

// The bytes an answer serves are the ones of the inside file its size names, where it says.
void check_served(const MediaCache& cache, const HttpResponse& response) {
  const std::string* range = header(response, "Content-Range");
  if (response.status == 200) {
    require(range == nullptr, "a whole file has no range");
    const auto file = cache.inside.find(response.body.size());
    require(file != cache.inside.end() && file->second == response.body, "a whole file from inside the cache");
    return;
  }
  if (response.status == 416) {
    require(range != nullptr && range->starts_with("bytes */"), "a refused range names the size");
    require(cache.inside.contains(number(std::string_view(*range).substr(8))), "the size of a file inside");
    return;
  }
  if (response.status != 206) return;
  require(range != nullptr && range->starts_with("bytes "), "a part names its range");
  const std::string_view spec = std::string_view(*range).substr(6);
  const auto dash = spec.find('-');
  const auto slash = spec.find('/');
  require(dash != std::string_view::npos && slash != std::string_view::npos && dash < slash, "first-last/size");
  const std::uint64_t first = number(spec.substr(0, dash));
  const std::uint64_t last = number(spec.substr(dash + 1, slash - dash - 1));
  const auto file = cache.inside.find(number(spec.substr(slash + 1)));
  require(file != cache.inside.end(), "a part of a file inside the cache");
  require(first <= last && last < file->second.size(), "a part within its file");
  require(response.body == file->second.substr(first, last - first + 1), "a part holds the file's bytes there");
}

void check_range(std::optional<std::string_view> header, std::uint64_t size) {
  const auto range = parse_byte_range(header, size);
  if (const auto* span = std::get_if<ByteRange>(&range)) {
    require(span->first <= span->last && span->last < size, "a range never points outside the file");
    require(span->last - span->first < kMaxMediaChunk, "a range within one chunk");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const MediaCache cache;
  const auto text = korvallin::fuzz::as_text(data, size);
  const auto line = text.find('\n');
  const std::optional<std::string_view> range =
      line == std::string_view::npos ? std::nullopt : std::optional(text.substr(line + 1));
  // A real file is never larger than off_t can say.
  for (const std::uint64_t file_size :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{300}, kMaxMediaChunk + 5,
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())}) {
    check_range(range, file_size);
  }
  const std::string path = cache.root.string() + std::string(text.substr(0, line));
  check_served(cache, serve_media_file(cache.root, path, range));
  return 0;
}
