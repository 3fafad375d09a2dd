// Edits of bridge messages, the long byte arrays the page sends for binary data among them: the
// bridge reader must give nlohmann's value for every text it takes, and refuse as not JSON only
// what nlohmann refuses too (or a raw NUL byte, which nlohmann takes for the end of the text).
#include <gtest/gtest.h>

#include <random>

#include <nlohmann/json.hpp>

#include "fuzz_mutation.hpp"
#include "shell/bridge_json.hpp"

namespace korvallin::shell {
namespace {

using namespace std::literals;
using nlohmann::json;

std::vector<std::string> seed_messages() {
  std::string bytes = "[";
  for (int i = 0; i < 100; ++i) bytes += (i ? "," : "") + std::to_string((i * 37) % 256);
  bytes += "]";
  return {
      R"({"cmd":"upload_media","key":"k","args":{"name":"a.png","bytes":)" + bytes + R"(,"n":[1,2]}})",
      "[" + bytes + ",\"" + bytes + "\"," + bytes + "]",
      R"({"cmd":"send","args":{"text":"при\"вет\\ [1,2]","reply":null,"ids":[0,10,200]}})",
  };
}

TEST(BridgeJsonFuzz, EveryEditIsReadAsNlohmannReadsIt) {
  const auto seeds = seed_messages();
  constexpr std::string_view tokens[] = {"[", "]", "{", "}", ",", "\"", "\\", "0", "255", "256", "07", "-1", "1.5",
                                         " ", "\0"sv};
  std::mt19937_64 rng(0xB21D6E);
  std::size_t read = 0;
  for (std::size_t i = 0; i < testing::fuzz_case_count(20'000); ++i) {
    const std::string text = testing::mutate(seeds[i % seeds.size()], rng, tokens);
    const auto bridge = read_bridge_json(text);
    const json plain = json::parse(text, nullptr, false);
    if (bridge) {
      ++read;
      ASSERT_FALSE(plain.is_discarded()) << ::testing::PrintToString(text);
      ASSERT_EQ(bridge->dump(), plain.dump()) << ::testing::PrintToString(text);
    } else if (bridge.error() == "is not valid JSON") {
      ASSERT_TRUE(plain.is_discarded() || text.find('\0') != std::string::npos) << ::testing::PrintToString(text);
    }
  }
  EXPECT_GT(read, 0u);
}

}  // namespace
}  // namespace korvallin::shell
