#include "commands/stats.hpp"

#include "commands/chat_frame.hpp"

#include <sys/sysinfo.h>

#include <charconv>
#include <fstream>
#include <string>
#include <string_view>

#include "core/cache/storage_usage.hpp"

namespace korvallin::commands {
namespace {

using dispatch::params;

constexpr double kBytesPerMb = 1024.0 * 1024.0;

// "VmRSS:	  123456 kB" from /proc/self/status.
std::uint64_t resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    std::string_view rest(line);
    if (!rest.starts_with("VmRSS:")) continue;
    rest.remove_prefix(6);
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    std::uint64_t kib = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), kib);
    return ec == std::errc() ? kib * 1024 : 0;
  }
  return 0;
}

std::uint64_t total_memory_bytes() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

Result<Json> storage_usage(const cache::LocalStore& store) {
  auto usage = cache::measure_storage_usage(store);
  if (!usage) return std::unexpected(usage.error());
  return usage->to_json();
}

}  // namespace

Json client_memory_figures(std::uint64_t resident, std::uint64_t total) {
  const double memory_mb = static_cast<double>(resident) / kBytesPerMb;
  const double total_mb = static_cast<double>(total) / kBytesPerMb;
  return Json{{"memory_mb", memory_mb},
              {"memory_total_mb", total_mb},
              {"memory_percent", total_mb > 0 ? memory_mb / total_mb * 100.0 : 0.0}};
}

Json measure_client_memory() { return client_memory_figures(resident_bytes(), total_memory_bytes()); }

void register_stats(dispatch::Dispatcher& d, api::ApiClient& api, cache::LocalStore& store) {
  d.task("get_runtime_stats", params(), [&api] { return relay(api, api::get("/stats/runtime")); });
  d.inline_command("get_client_memory", params(), []() -> Result<Json> { return measure_client_memory(); });
  d.inline_command("get_storage_usage", params(), [&store] { return storage_usage(store); });
  d.inline_command("clear_storage", params(), [&store]() -> Result<Json> {
    if (auto cleared = store.clear_local_storage(); !cleared) return std::unexpected(cleared.error());
    return storage_usage(store);
  });
}

}  // namespace korvallin::commands
