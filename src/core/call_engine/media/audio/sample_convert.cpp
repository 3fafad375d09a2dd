#include "core/call_engine/media/audio/sample_convert.hpp"

#include <algorithm>
#include <cmath>
#include <ranges>

namespace korvallin::call_engine {
namespace {

std::int16_t to_sample(float v) {
  const double scaled = std::clamp(static_cast<double>(std::clamp(v, -1.0F, 1.0F)) * 32767.0, -32768.0, 32767.0);
  return static_cast<std::int16_t>(scaled);  // truncates toward zero
}

}  // namespace

std::vector<std::int16_t> to_mono_48k(std::span<const float> samples, std::uint32_t rate, std::uint16_t channels) {
  if (samples.empty()) return {};
  std::vector<float> mono;
  if (channels > 1) {
    mono.reserve((samples.size() + channels - 1) / channels);
    for (std::size_t i = 0; i < samples.size(); i += channels) {
      const std::size_t end = std::min(samples.size(), i + channels);
      float sum = 0.0F;
      for (std::size_t j = i; j < end; ++j) sum += samples[j];
      mono.push_back(sum / static_cast<float>(channels));
    }
  } else {
    mono.assign(samples.begin(), samples.end());
  }
  std::vector<std::int16_t> out;
  if (rate == kCallRate) {
    out.reserve(mono.size());
    for (const float v : mono) out.push_back(to_sample(v));
    return out;
  }
  const double q = static_cast<double>(kCallRate) / static_cast<double>(rate);
  const auto count = static_cast<std::size_t>(std::ceil(static_cast<double>(mono.size()) * q));
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto source = static_cast<std::size_t>(std::floor(static_cast<double>(i) / q));
    out.push_back(to_sample(source < mono.size() ? mono[source] : 0.0F));
  }
  return out;
}

void PlaybackQueue::push(std::uint32_t source, std::span<const std::int16_t> samples) {
  std::lock_guard lock(mu_);
  auto laid = std::ranges::find(laid_, source, &std::pair<std::uint32_t, std::size_t>::first);
  if (laid == laid_.end()) laid = laid_.insert(laid_.end(), {source, 0});
  std::size_t at = std::min(laid->second, samples_.size());
  for (const std::int16_t s : samples) {
    if (at < samples_.size()) samples_[at] += s;
    else samples_.push_back(s);
    ++at;
  }
  laid->second = at;
  if (samples_.size() > kCapSamples) {
    drop_front(samples_.size() - kCapSamples);
    offset_ = 0.0;
  }
}

void PlaybackQueue::forget(std::uint32_t source) {
  std::lock_guard lock(mu_);
  std::erase_if(laid_, [source](const auto& entry) { return entry.first == source; });
}

void PlaybackQueue::drop_front(std::size_t count) {
  samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(count));
  for (auto& entry : laid_) entry.second -= std::min(entry.second, count);
}

void PlaybackQueue::fill(std::span<float> out, std::uint32_t rate, std::uint16_t channels) {
  const std::size_t width = std::max<std::uint16_t>(channels, 1);
  const double step = rate == 0 ? 1.0 : static_cast<double>(kCallRate) / static_cast<double>(rate);
  const auto clipped = [](std::int32_t sum) { return static_cast<double>(std::clamp<std::int32_t>(sum, -32768, 32767)); };
  std::lock_guard lock(mu_);
  std::size_t played = 0;
  for (std::size_t frame = 0; frame + width <= out.size(); frame += width) {
    float value = 0.0F;
    if (played < samples_.size()) {
      const double a = clipped(samples_[played]);
      const double b = played + 1 < samples_.size() ? clipped(samples_[played + 1]) : a;
      value = static_cast<float>((a + (b - a) * offset_) / 32767.0);
      offset_ += step;
      while (offset_ >= 1.0 && played < samples_.size()) {
        ++played;
        offset_ -= 1.0;
      }
      if (played == samples_.size()) offset_ = 0.0;
    }
    std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(frame), width, value);
  }
  drop_front(played);
  // A buffer that is not a whole number of frames ends in silence.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(out.size() - out.size() % width), out.end(), 0.0F);
}

std::size_t PlaybackQueue::size() const {
  std::lock_guard lock(mu_);
  return samples_.size();
}

}  // namespace korvallin::call_engine
