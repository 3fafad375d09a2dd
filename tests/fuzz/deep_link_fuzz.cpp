// The arguments of a start (one per line, program path first) give a deep link only when they are
// the program and one link of the scheme, with no blank or control character in it.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "shell/ascii.hpp"
#include "shell/deep_link.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using korvallin::fuzz::require;
  std::vector<std::string> args;
  std::string_view rest = korvallin::fuzz::as_text(data, size);
  for (auto line = rest.find('\n'); !rest.empty(); line = rest.find('\n')) {
    args.emplace_back(rest.substr(0, line));
    rest = line == std::string_view::npos ? std::string_view() : rest.substr(line + 1);
  }
  const auto link = korvallin::shell::deep_link_argument(args, {"tarnivelkos"});
  if (!link) return 0;
  require(args.size() == 2 && *link == args[1], "the link is the one argument after the program");
  require(korvallin::shell::ascii_lower(link->substr(0, 12)) == "tarnivelkos:", "the link is of the scheme");
  require(std::ranges::none_of(*link, [](unsigned char c) { return c <= 0x20 || c == 0x7f; }),
          "no blank or control character");
  return 0;
}
