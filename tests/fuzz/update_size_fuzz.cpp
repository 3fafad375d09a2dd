// The update's size headers and version texts; the input's lines are a header value, then versions.
// A size read is the value's decimal number: written again it is that text without "+" and leading
// zeros, so it never wrapped; the installer headers give none below the least installer size, and
// Content-Range's total is the text after its "/". Versions order as a total order does (never a
// version against a non-version, each equal to itself and to itself with a build part, the order of
// two reversed with them, three in a row transitive), and an installer's file name is one plain name.
#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/updates/installer_files.hpp"
#include "core/updates/installer_version.hpp"
#include "core/updates/size_headers.hpp"
#include "fuzz_check.hpp"

namespace {

using namespace korvallin::updates;
using korvallin::fuzz::require;

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t from = 0; out.size() < 4;) {
    const auto end = text.find('\n', from);
    out.push_back(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  return out;
}

void check_size(std::string_view text) {
  const auto size = read_size_text(text);
  if (size) {
    std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    require(fmt::format("{}", *size) == digits, "a size read is its own decimal text, so it never wrapped");
  }
  korvallin::api::HttpReply reply;
  reply.headers = {{"X-Apk-Size-Bytes", std::string(text)}, {"Content-Range", std::string(text)}};
  const auto announced = update_size_header(reply);
  require(announced ? size == announced && *announced >= kMinInstallerBytes : !size || *size < kMinInstallerBytes,
          "the size header is the size read, from the least installer size up");
  const auto slash = text.find('/');
  const auto total = content_range_total(reply);
  if (slash == std::string_view::npos) {
    require(!total, "no total without a slash");
  } else {
    const auto after = text.substr(slash + 1);
    require(total == read_size_text(after.substr(0, after.find('/'))), "the total is the text after the slash");
  }
}

void check_versions(std::string_view a, std::string_view b, std::string_view c) {
  const auto ab = compare_versions(a, b);
  const auto aa = compare_versions(a, a);
  const auto bb = compare_versions(b, b);
  require(ab.has_value() == (aa.has_value() && bb.has_value()), "only versions order, and each against any other");
  if (aa) {
    require(*aa == 0, "a version equals itself");
    if (a.find('+') == std::string_view::npos) {
      require(compare_versions(a, std::string(a) + "+build.7") == 0, "the build part is not ordered");
    }
  }
  if (!ab) return;
  require(*ab >= -1 && *ab <= 1 && compare_versions(b, a) == -*ab, "reversed, the order reverses");
  require(require_newer(a, b).has_value() == (*ab > 0), "newer is exactly ordered after");
  const auto bc = compare_versions(b, c);
  if (bc && *ab == *bc) require(compare_versions(a, c) == *ab, "the order is transitive");
}

void check_file_name(std::string_view version) {
  const auto name = installer_file_name(std::string(version));
  require(name.starts_with("korvallin-update-") && name.ends_with(".run"), "an installer's name");
  require(std::ranges::all_of(name, [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                   c == '_' || c == '-';
          }),
          "no separator or other byte in the name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto lines = lines_of(korvallin::fuzz::as_text(data, size));
  lines.resize(4);
  check_size(lines[0]);
  check_versions(lines[1], lines[2], lines[3]);
  check_file_name(lines[1]);
  return 0;
}
