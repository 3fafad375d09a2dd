// Message framing of the DevTools pipe: one JSON text per message, each ended by a NUL byte.
#pragma once

#include <string>
#include <string_view>

namespace korvallin::shell::chromium {

inline std::string encode_frame(std::string_view json_text) {
  std::string frame;
  frame.reserve(json_text.size() + 1);
  frame.append(json_text);
  frame.push_back('\0');
  return frame;
}

// Collects bytes as they arrive and hands out whole messages; a message split across
// reads is held until its NUL arrives.
class FrameSplitter {
 public:
  template <class OnFrame>
  void feed(std::string_view bytes, OnFrame&& on_frame) {
    while (!bytes.empty()) {
      const auto end = bytes.find('\0');
      if (end == std::string_view::npos) {
        pending_.append(bytes);
        return;
      }
      if (pending_.empty()) {
        on_frame(bytes.substr(0, end));
      } else {
        pending_.append(bytes.substr(0, end));
        const std::string whole = std::move(pending_);
        pending_.clear();
        on_frame(std::string_view(whole));
      }
      bytes.remove_prefix(end + 1);
    }
  }

  std::size_t buffered() const { return pending_.size(); }

 private:
  std::string pending_;
};

}  // namespace korvallin::shell::chromium
