// fixture-dump PATH: prints the fixture's answer to one request path as JSON {mime, csp, body}
// (body Base64), or {} when nothing answers. Serves the browser test of the page policy.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "app/fixture_context.hpp"

namespace {

std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                   reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(size));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto asset = korvallin::app::fixture_context().resolve_asset(argv[1]);
  nlohmann::json answer = nlohmann::json::object();
  if (asset) {
    answer = {{"mime", asset->mime}, {"body", base64(asset->body)}};
    if (asset->csp) answer["csp"] = *asset->csp;
  }
  std::cout << answer.dump() << '\n';
  return 0;
}
