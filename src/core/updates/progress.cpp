#include "core/updates/progress.hpp"

#include <algorithm>
#include <limits>

namespace korvallin::updates {

nlohmann::json update_progress(std::uint64_t loaded, std::uint64_t total) {
  std::uint64_t percent = loaded > 0 ? 1 : 0;
  if (total > 0) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t scaled = loaded > kMax / 100 ? kMax : loaded * 100;
    percent = std::min<std::uint64_t>(scaled / total, 100);
  }
  return {{"loaded", loaded}, {"total", std::max(total, loaded)}, {"percent", percent}};
}

}  // namespace korvallin::updates
