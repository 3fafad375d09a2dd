// Writes the embedded asset table as a C++ source file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace korvallin::app::gen {

struct TableEntry {
  std::string key;
  std::size_t stream = 0;  // index into AssetTable::streams
  std::size_t plain_size = 0;
  std::vector<std::string> page_hashes;  // script-src sources of the page's inline scripts
};

struct AssetTable {
  std::vector<std::string> streams;        // distinct Brotli streams
  std::vector<TableEntry> entries;         // ascending byte order of key
  std::vector<std::string> global_hashes;  // script-src sources of the script files, by key
};

// The source that defines korvallin::app::embedded_frontend() over `table` (at least one entry).
std::string render_table(const AssetTable& table);

}  // namespace korvallin::app::gen
