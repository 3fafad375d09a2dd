// The user id read from an access token's claims: the input is the token. An id read is never blank,
// is the claims' own text (a token holding only it as "uid", or only as "sub", reads it back the same),
// and depends on the payload alone (any header and signature around that payload give the same).
#include <string>

#include <nlohmann/json.hpp>

#include "core/api/blank_text.hpp"
#include "core/api/token_claims.hpp"
#include "core/encoding/base64.hpp"
#include "fuzz_check.hpp"

namespace {

using korvallin::api::user_id_from_access_token;
using korvallin::fuzz::require;

std::string token_of(const nlohmann::json& claims) {
  return "eyJhbGciOiJIUzI1NiJ9." + korvallin::encoding::base64_encode(claims.dump(), korvallin::encoding::kBase64Url) +
         ".c2ln";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view token = korvallin::fuzz::as_text(data, size);
  const auto id = user_id_from_access_token(token);
  if (!id) return 0;
  require(!korvallin::api::is_blank(*id), "an id read is never blank");
  require(user_id_from_access_token(token_of({{"uid", *id}})) == id, "the id as uid alone reads back the same");
  require(user_id_from_access_token(token_of({{"sub", *id}})) == id, "the id as sub alone reads back the same");
  const auto dot = token.find('.');
  const std::string_view payload = token.substr(dot + 1).substr(0, token.substr(dot + 1).find('.'));
  require(user_id_from_access_token("x." + std::string(payload)) == id, "the header and signature are not read");
  return 0;
}
