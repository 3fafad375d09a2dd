// SipHash-1-3 (one compression round per block, three finalisation rounds) as published.
#pragma once

#include <cstdint>
#include <span>

namespace korvallin::media {

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> message);

}  // namespace korvallin::media
