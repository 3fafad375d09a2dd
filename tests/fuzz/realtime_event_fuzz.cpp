// A realtime frame as the host takes it: read within the limits, then applied to a real local store.
// Whatever the frame holds, the store takes it or refuses it; nothing else may happen.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/cache/local_store.hpp"
#include "core/cache/server_events.hpp"
#include "core/json/bounded_json.hpp"
#include "fuzz_check.hpp"

namespace {

korvallin::cache::LocalStore& store() {
  static const std::unique_ptr<korvallin::cache::LocalStore> opened = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "korvallin-fuzz-store-XXXXXX").string();
    korvallin::fuzz::require(::mkdtemp(dir.data()) != nullptr, "a private folder for the store");
    auto store = korvallin::cache::LocalStore::open(dir);
    korvallin::fuzz::require(store.has_value(), "the store opens");
    return std::make_unique<korvallin::cache::LocalStore>(std::move(*store));
  }();
  return *opened;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto event = korvallin::parse_bounded_json(korvallin::fuzz::as_text(data, size));
  if (event) (void)korvallin::cache::apply_server_event(store(), *event);
  return 0;
}
