// One page of offline history from a chat holding 100,000 cached messages.
#include <benchmark/benchmark.h>

#include <optional>

#include "core/cache/local_store.hpp"
#include "sync_account.hpp"

namespace korvallin::cache::bench {
namespace {

constexpr int kMessages = 100000;

// One store shared by the cases; filled once, in one transaction.
struct BigChat {
  BigChat() : dir(fresh_dir()), store(*LocalStore::open(dir)) {
    nlohmann::json reply = {{"messages", nlohmann::json::array()}};
    for (int m = 0; m < kMessages; ++m) reply["messages"].push_back(message("big", m, m / 4));  // 4 share a second
    if (!store.store_sync_reply(store.generation(), reply)) std::abort();
  }
  ~BigChat() { fs::remove_all(dir); }
  fs::path dir;
  LocalStore store;
};

BigChat& big_chat() {
  static BigChat chat;
  return chat;
}

void BM_MessagePage(benchmark::State& state, std::optional<std::string> before) {
  LocalStore& store = big_chat().store;
  for (auto _ : state) {
    auto page = store.list_cached_messages("big", before, 50);
    if (!page || page->size() != 50) state.SkipWithError("short page");
    benchmark::DoNotOptimize(page);
  }
}

BENCHMARK_CAPTURE(BM_MessagePage, newest, std::nullopt)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MessagePage, before_middle, std::optional<std::string>("big-m50001"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MessagePage, before_oldest_pages, std::optional<std::string>("big-m101"))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvallin::cache::bench
