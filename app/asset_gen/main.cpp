// korvallin-asset-gen INPUT_DIR OUTPUT_CPP [--exclude KEY]...
// Embeds a front-end build output as a Brotli-compressed, sorted C++ table.
#include <algorithm>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/asset_gen/compress.hpp"
#include "app/asset_gen/digest.hpp"
#include "app/asset_gen/page_scan.hpp"
#include "app/asset_gen/table_writer.hpp"

namespace fs = std::filesystem;
using korvallin::app::gen::AssetTable;
using korvallin::app::gen::TableEntry;

namespace {

template <class T>
using Expected = std::expected<T, std::string>;

struct Options {
  fs::path input;
  fs::path output;
  std::vector<std::string> excluded;  // keys left out of the table
};

struct SourceFile {
  std::string key;
  fs::path path;
};

Expected<Options> parse_args(int argc, char** argv) {
  if (argc < 3) return std::unexpected("usage: korvallin-asset-gen INPUT_DIR OUTPUT_CPP [--exclude KEY]...");
  Options options{argv[1], argv[2], {}};
  for (int i = 3; i < argc; i += 2) {
    if (std::string_view(argv[i]) != "--exclude" || i + 1 >= argc) return std::unexpected(std::string("bad argument: ") + argv[i]);
    options.excluded.emplace_back(argv[i + 1]);
  }
  return options;
}

// Every regular file below `dir`, keyed "/" + relative path, in ascending byte order of key.
std::vector<SourceFile> list_files(const Options& options) {
  std::vector<SourceFile> files;
  for (const auto& item : fs::recursive_directory_iterator(options.input)) {
    if (!item.is_regular_file()) continue;
    std::string key = "/" + item.path().lexically_relative(options.input).generic_string();
    if (std::ranges::find(options.excluded, key) != options.excluded.end()) continue;
    files.push_back({std::move(key), item.path()});
  }
  std::ranges::sort(files, {}, &SourceFile::key);
  return files;
}

Expected<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Adds one file; identical streams are stored once.
Expected<void> add_file(AssetTable& table, std::map<std::string, std::size_t>& stream_index, const SourceFile& file) {
  auto bytes = read_file(file.path);
  if (!bytes) return std::unexpected(bytes.error());
  TableEntry entry{file.key, 0, 0, {}};
  if (file.key.ends_with(".html")) {
    auto page = korvallin::app::gen::scan_page(*bytes);
    *bytes = std::move(page.html);
    for (const auto& script : page.inline_scripts) entry.page_hashes.push_back(korvallin::app::gen::sha256_source(script));
  } else if (file.key.ends_with(".js")) {
    table.global_hashes.push_back(korvallin::app::gen::sha256_source(*bytes));
  }
  auto stream = korvallin::app::gen::brotli_compress(*bytes);
  if (!stream) return std::unexpected(file.key + ": " + stream.error());
  entry.plain_size = bytes->size();
  const auto [it, added] = stream_index.try_emplace(std::move(*stream), table.streams.size());
  if (added) table.streams.push_back(it->first);
  entry.stream = it->second;
  table.entries.push_back(std::move(entry));
  return {};
}

Expected<AssetTable> build_table(const std::vector<SourceFile>& files) {
  AssetTable table;
  std::map<std::string, std::size_t> stream_index;
  for (const auto& file : files) {
    if (auto added = add_file(table, stream_index, file); !added) return std::unexpected(added.error());
  }
  return table;
}

Expected<void> write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) return std::unexpected("cannot write " + path.string());
  return {};
}

Expected<void> run(int argc, char** argv) {
  const auto options = parse_args(argc, argv);
  if (!options) return std::unexpected(options.error());
  const auto files = list_files(*options);
  if (files.empty()) return std::unexpected("no files to embed in " + options->input.string());
  const auto table = build_table(files);
  if (!table) return std::unexpected(table.error());
  return write_file(options->output, korvallin::app::gen::render_table(*table));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (auto done = run(argc, argv); !done) {
      std::cerr << "korvallin-asset-gen: " << done.error() << '\n';
      return 1;
    }
    return 0;
  } catch (const fs::filesystem_error& e) {
    std::cerr << "korvallin-asset-gen: " << e.what() << '\n';
    return 1;
  }
}
