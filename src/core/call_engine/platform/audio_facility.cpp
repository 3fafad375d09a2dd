#include "core/call_engine/platform/audio_facility.hpp"

namespace korvallin::call_engine {

std::string_view sample_format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::i16: return "i16";
    case SampleFormat::f32: return "f32";
    case SampleFormat::i32: return "i32";
    case SampleFormat::u8: return "u8";
    case SampleFormat::u16: return "u16";
    case SampleFormat::other: break;
  }
  return "unknown";
}

}  // namespace korvallin::call_engine
