// The bridge reader reads every text as nlohmann does, or refuses it for a reason of its own.
#include <nlohmann/json.hpp>

#include "fuzz_check.hpp"
#include "shell/bridge_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using korvallin::fuzz::require;
  const auto text = korvallin::fuzz::as_text(data, size);
  const auto bridge = korvallin::shell::read_bridge_json(text);
  const auto plain = nlohmann::json::parse(text, nullptr, false);
  if (bridge) {
    require(!plain.is_discarded() && bridge->dump() == plain.dump(), "what the bridge reads, nlohmann reads alike");
  } else if (bridge.error() == "is not valid JSON") {
    require(plain.is_discarded() || text.find('\0') != std::string_view::npos,
            "only text that is not JSON is refused so");
  }
  return 0;
}
