// A tunnel configuration is refused, or written again it reads back the same.
#include "core/vpn/wg_config.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvallin::vpn;
  const auto read = parse_wg_config(korvallin::fuzz::as_text(data, size));
  if (!read) return 0;
  const auto again = parse_wg_config(render_wg_config(*read));
  korvallin::fuzz::require(again.has_value() && *again == *read, "what was read reads back the same when written");
  return 0;
}
