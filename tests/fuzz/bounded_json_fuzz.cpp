// The bounded reader reads what nlohmann reads unless a limit refuses it, and only then.
#include <nlohmann/json.hpp>

#include "core/json/bounded_json.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using korvallin::fuzz::require;
  const auto text = korvallin::fuzz::as_text(data, size);
  const korvallin::JsonLimits limits{.max_depth = 8, .max_bytes = 2048};
  const auto bounded = korvallin::parse_bounded_json(text, limits);
  const auto plain = nlohmann::json::parse(text, nullptr, false);
  const bool within = text.size() <= limits.max_bytes && !korvallin::holds_raw_nul(text) &&
                      korvallin::json_nesting_depth(text, limits.max_depth) <= limits.max_depth;
  require(bounded.has_value() == (within && !plain.is_discarded()), "refused exactly when not JSON or over a limit");
  if (bounded) require(*bounded == plain, "the value nlohmann reads");
  return 0;
}
