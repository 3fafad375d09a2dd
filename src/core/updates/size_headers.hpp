// Reads an installer's size from an answer's headers: "X-Apk-Size-Bytes" and the total of
// "Content-Range". Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/api/http_transport.hpp"

namespace korvallin::updates {

// The smallest size any size source may give, and the smallest finished installer.
inline constexpr std::uint64_t kMinInstallerBytes = 1'000'000;

// Tab and visible ASCII only, an optional "+", then decimal digits that fit in 64 bits.
std::optional<std::uint64_t> read_size_text(std::string_view text);

// "X-Apk-Size-Bytes", counted only from kMinInstallerBytes up.
std::optional<std::uint64_t> update_size_header(const api::HttpReply& reply);

// The total of "Content-Range" (between its first "/" and the next one or the end); "*" gives none.
std::optional<std::uint64_t> content_range_total(const api::HttpReply& reply);

}  // namespace korvallin::updates
