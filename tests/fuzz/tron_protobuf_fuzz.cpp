// Protocol-buffer fields of a TRON transaction are read within their message, nested ones too.
#include <span>

#include "core/wallet/transfer/tron_protobuf.hpp"
#include "fuzz_check.hpp"

namespace {

void read_nested(std::span<const std::uint8_t> message, int depth) {
  using korvallin::fuzz::require;
  const auto fields = korvallin::wallet::read_proto_fields(message);
  if (!fields || depth > 8) return;
  for (const auto& field : *fields) {
    require(field.number != 0, "no field numbered 0");
    if (!field.length_delimited) continue;
    const bool inside = field.bytes.data() >= message.data() &&
                        field.bytes.data() + field.bytes.size() <= message.data() + message.size();
    require(inside, "a field's bytes lie within its message");
    read_nested(field.bytes, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  read_nested(std::span(data, size), 0);
  return 0;
}
