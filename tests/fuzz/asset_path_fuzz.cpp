// A request path names an embedded file's key only when no escape, NUL byte or ".." can lead it
// out of the table.
#include <string>

#include "app/asset_path.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using korvallin::fuzz::require;
  const auto key = korvallin::app::requested_key(korvallin::fuzz::as_text(data, size));
  if (!key) return 0;
  require(key->starts_with('/'), "a key starts with /");
  require(key->find('\0') == std::string::npos, "no NUL byte in a key");
  require(key->find("/../") == std::string::npos && !key->ends_with("/.."), "no .. segment in a key");
  return 0;
}
