// The payload of "update-download-progress": {loaded, total, percent}. Pure; any thread.
#pragma once

#include <cstdint>
#include <functional>

#include <nlohmann/json.hpp>

namespace korvallin::updates {

inline constexpr const char* kProgressEvent = "update-download-progress";

// Sends one event to every window; never fails.
using ProgressSink = std::function<void(const nlohmann::json& payload)>;

// "total" is the larger of total and loaded; "percent" is loaded of the total passed in,
// capped at 100 (with no total: 1 once anything arrived, else 0).
nlohmann::json update_progress(std::uint64_t loaded, std::uint64_t total);

}  // namespace korvallin::updates
