// A "cache.db" that SQLite cannot read as a sound database: told apart from a busy one, moved
// aside, and the unsent outbox rows that can still be read taken out of it.
#pragma once

#include <filesystem>
#include <vector>

#include "core/cache/outbox_item.hpp"
#include "error.hpp"

namespace korvallin::cache {

// True when the file exists and is not a database, or its integrity check finds damage.
// A database that is only locked by another process is not damaged.
bool is_damaged_database(const std::filesystem::path& db_path);

// Renames the file and its journal, WAL and shared-memory files to "<name>.damaged-<seconds>";
// answers the new path of the database file.
Result<std::filesystem::path> move_damaged_aside(const std::filesystem::path& db_path);

// The outbox rows of a damaged file that can still be read, oldest first; none when the table
// itself is lost.
std::vector<OutboxItem> salvage_outbox(const std::filesystem::path& damaged_path);

}  // namespace korvallin::cache
