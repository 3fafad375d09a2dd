// Edits of a tunnel configuration: whatever the root program's reader takes must be a configuration
// the host could have written, so writing it again reads back to the same values.
#include <gtest/gtest.h>

#include <random>

#include "core/vpn/wg_config.hpp"
#include "fuzz_mutation.hpp"

namespace korvallin::vpn {
namespace {

TEST(WgConfigFuzz, EveryEditIsRefusedOrReadsBackTheSameWhenWrittenAgain) {
  const WgConfig config{.private_key = "d4AbFqcq4mmQVusn9YwmlBpizN3OLG8Ptg4Fx6IhYE0=",
                        .address = "10.8.0.2/32",
                        .dns = "9.9.9.9, 8.8.8.8",
                        .public_key = "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=",
                        .endpoint = "vpn.example.com:51820",
                        .allowed_ips = "10.0.0.0/8, 192.168.0.0/16",
                        .keepalive = 25};
  const std::string seeds[] = {render_wg_config(config), render_wg_config({.private_key = config.private_key,
                                                                            .address = "10.8.0.2",
                                                                            .public_key = config.public_key,
                                                                            .endpoint = "203.0.113.7:51820",
                                                                            .allowed_ips = "0.0.0.0/0",
                                                                            .keepalive = 0})};
  ASSERT_TRUE(parse_wg_config(seeds[0]).has_value());
  ASSERT_TRUE(parse_wg_config(seeds[1]).has_value());
  constexpr std::string_view tokens[] = {"\n", " = ", "\r", ";", "$(", "`", "#", "[Peer]\n", "PostUp = x\n", "-1",
                                         "99999999999999999999", ", ", "/", ":"};
  std::mt19937_64 rng(0x7E4A);
  for (std::size_t i = 0; i < testing::fuzz_case_count(20'000); ++i) {
    const std::string text = testing::mutate(seeds[i % std::size(seeds)], rng, tokens);
    const auto read = parse_wg_config(text);
    if (read) {
      const auto again = parse_wg_config(render_wg_config(*read));
      ASSERT_TRUE(again.has_value()) << ::testing::PrintToString(text);
      ASSERT_EQ(*again, *read) << ::testing::PrintToString(text);
    }
  }
}

}  // namespace
}  // namespace korvallin::vpn
