// The two checksums of TON formats: CRC-16/XMODEM (user-friendly addresses) and
// CRC-32C (bag-of-cells trailer).
#pragma once

#include <cstdint>
#include <span>

namespace korvallin::wallet::ton {

std::uint16_t crc16_xmodem(std::span<const std::uint8_t> bytes);
std::uint32_t crc32c(std::span<const std::uint8_t> bytes);

}  // namespace korvallin::wallet::ton
