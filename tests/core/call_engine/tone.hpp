// How strongly a frequency sounds in recorded samples (Goertzel), to tell which side's tone a
// speaker played.
#pragma once

#include <cmath>
#include <numbers>
#include <span>

namespace korvallin::call_engine::testing {

// The power of `hz` in `samples` at `rate`, normalised by their count.
inline double tone_power(std::span<const float> samples, double hz, double rate = 48000.0) {
  const double w = 2.0 * std::numbers::pi * hz / rate;
  const double k = 2.0 * std::cos(w);
  double s1 = 0.0;
  double s2 = 0.0;
  for (const float x : samples) {
    const double s0 = x + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double n = static_cast<double>(samples.empty() ? 1 : samples.size());
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / (n * n);
}

// True when `hz` sounds at least ten times stronger than `other`, and not faintly.
inline bool hears(std::span<const float> samples, double hz, double other) {
  const double p = tone_power(samples, hz);
  return p > 1e-3 && p > 10.0 * tone_power(samples, other);
}

}  // namespace korvallin::call_engine::testing
