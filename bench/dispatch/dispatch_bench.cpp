// Cost of finding a command and reading its arguments, without the executor hop.
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>

#include "dispatch/dispatcher.hpp"

namespace korvallin::dispatch {
namespace {

void BM_ReadSendMessageArgs(benchmark::State& state) {
  const auto readers = params(arg::str("chatId"), arg::str("text"), arg::opt_str("replyToId"));
  const shell::Payload payload = nlohmann::json{{"chatId", "c-123"}, {"text", "hello there"}, {"replyToId", nullptr}};
  for (auto _ : state) {
    auto chat = std::get<0>(readers).read("send_message", payload);
    auto text = std::get<1>(readers).read("send_message", payload);
    auto reply = std::get<2>(readers).read("send_message", payload);
    benchmark::DoNotOptimize(chat);
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_ReadSendMessageArgs);

void BM_LookupAmongManyNames(benchmark::State& state) {
  boost::asio::io_context ioc;
  Dispatcher d(ioc.get_executor());
  std::vector<std::string> names;
  for (int i = 0; i < 220; ++i) names.push_back("command_number_" + std::to_string(i));
  for (const auto& n : names) d.task(n, params(), []() -> Result<Json> { return Json(); });
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.contains(names[i++ % names.size()]));
  }
}
BENCHMARK(BM_LookupAmongManyNames);

}  // namespace
}  // namespace korvallin::dispatch
