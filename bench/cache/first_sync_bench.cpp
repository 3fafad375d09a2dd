// First full write of a large account (1,000 chats, 20,000 messages): a commit per statement, as each
// operation does by itself, against the one-transaction store_sync_reply.
#include <benchmark/benchmark.h>

#include "core/cache/local_store.hpp"
#include "sync_account.hpp"

namespace korvallin::cache::bench {
namespace {

using nlohmann::json;

// The sync's writes in its own order, each operation committing by itself.
bool write_per_statement(LocalStore& store, const json& reply) {
  const StoreGeneration gen = store.generation();
  bool ok = store.kv_put_text(gen, "sync_cursor", reply["cursor"].get<std::string>()).has_value();
  for (const char* key : {"profile", "settings", "blocks", "drafts"}) ok &= store.kv_put(gen, key, reply[key]).has_value();
  ok &= store.kv_put(gen, "chats", json{{"chats", reply["chats"]}}).has_value();
  ok &= store.kv_put(gen, "contacts", json{{"contacts", reply["contacts"]}}).has_value();
  for (const json& chat : reply["chats"]) {
    ok &= store.upsert_chat_summary(gen, chat).has_value();
    ok &= store.upsert_message(gen, chat["last_message"]).has_value();
  }
  for (const json& m : reply["messages"]) ok &= store.upsert_message(gen, m).has_value();
  ok &= store.mark_message_read(gen, reply["reads"]).has_value();
  ok &= store.upsert_draft(gen, reply["drafts"]).has_value();
  return ok;
}

bool write_in_one_transaction(LocalStore& store, const json& reply) {
  return store.store_sync_reply(store.generation(), reply).has_value();
}

template <bool (*Write)(LocalStore&, const json&)>
void BM_FirstSync(benchmark::State& state) {
  const json reply = sync_reply(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = fresh_dir();
    auto store = LocalStore::open(dir);
    if (!store) state.SkipWithError(store.error().display().c_str());
    state.ResumeTiming();
    if (store && !Write(*store, reply)) state.SkipWithError("write failed");
    state.PauseTiming();
    fs::remove_all(dir);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_FirstSync<write_per_statement>)
    ->Name("first_sync/per_statement")->Args({1000, 20000})->Iterations(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FirstSync<write_in_one_transaction>)
    ->Name("first_sync/one_transaction")->Args({1000, 20000})->Iterations(5)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace korvallin::cache::bench
