// A realtime frame as the host takes it: read within the limits, then applied to a real local store.
// Whatever the frame holds, the store takes it or refuses it; nothing else may happen.
#include <memory>

#include "core/cache/local_store.hpp"
#include "core/cache/server_events.hpp"
#include "core/json/bounded_json.hpp"
#include "fuzz_check.hpp"
#include "tests/temp_dir.hpp"

namespace {

// The folder outlives the store: statics end in the reverse order of their making.
korvallin::cache::LocalStore& store() {
  static const korvallin::testing::TempDir folder("fuzz-store");
  static const std::unique_ptr<korvallin::cache::LocalStore> opened = [] {
    auto store = korvallin::cache::LocalStore::open(folder.path());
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
