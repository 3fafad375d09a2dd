// Runtime and storage figures for the settings screens: the server's runtime statistics, this
// process's memory, and the local cache's disk use. Thread rules: memory and storage run inline
// and take no lock of their own; the runtime statistics are a task.
#pragma once

#include <cstdint>

#include "core/api/client.hpp"
#include "core/cache/local_store.hpp"
#include "dispatch/dispatcher.hpp"

namespace korvallin::commands {

// {"memory_mb", "memory_total_mb", "memory_percent"} in units of 2^20 bytes; percent 0 without a total.
Json client_memory_figures(std::uint64_t resident_bytes, std::uint64_t total_bytes);
// The figures of this process: its resident set (VmRSS) and the machine's memory; a figure that
// cannot be read is 0.
Json measure_client_memory();

// get_runtime_stats, get_client_memory, get_storage_usage, clear_storage.
void register_stats(dispatch::Dispatcher& d, api::ApiClient& api, cache::LocalStore& store);

}  // namespace korvallin::commands
