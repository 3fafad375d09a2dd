#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "core/capture/frame_mailbox.hpp"

namespace korvallin::capture {
namespace {

ScreenVideoFrame numbered(std::uint32_t n) { return {.width = n, .height = 1, .data = {}}; }

// A page that takes each frame only when the test says so.
struct SlowPage {
  std::mutex mu;
  std::vector<std::uint32_t> received;
  std::vector<FrameMailbox::Delivered> unacknowledged;

  FrameMailbox::Sink sink() {
    return [this](ScreenVideoFrame frame, FrameMailbox::Delivered delivered) {
      std::lock_guard lock(mu);
      received.push_back(frame.width);
      unacknowledged.push_back(std::move(delivered));
    };
  }
  void acknowledge_last() {
    FrameMailbox::Delivered d;
    {
      std::lock_guard lock(mu);
      d = std::move(unacknowledged.back());
      unacknowledged.pop_back();
    }
    d();
  }
};

TEST(FrameMailboxTest, APageThatFallsBehindGetsOnlyTheNewestFrame) {
  SlowPage page;
  auto mailbox = FrameMailbox::create(page.sink());
  for (std::uint32_t n = 1; n <= 5; ++n) mailbox->put(numbered(n));
  EXPECT_EQ(page.received, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(mailbox->replaced(), 3u);

  page.acknowledge_last();
  EXPECT_EQ(page.received, (std::vector<std::uint32_t>{1, 5}));
  page.acknowledge_last();
  mailbox->put(numbered(6));
  EXPECT_EQ(page.received, (std::vector<std::uint32_t>{1, 5, 6}));
}

TEST(FrameMailboxTest, ClosingDropsTheWaitingFrameAndRefusesNewOnes) {
  SlowPage page;
  auto mailbox = FrameMailbox::create(page.sink());
  mailbox->put(numbered(1));
  mailbox->put(numbered(2));
  mailbox->close();
  page.acknowledge_last();
  mailbox->put(numbered(3));
  EXPECT_EQ(page.received, (std::vector<std::uint32_t>{1}));
}

TEST(FrameMailboxTest, ASinkThatDeliversAtOnceSeesEveryFrame) {
  std::vector<std::uint32_t> received;
  auto mailbox = FrameMailbox::create([&](ScreenVideoFrame f, FrameMailbox::Delivered done) {
    received.push_back(f.width);
    done();
  });
  for (std::uint32_t n = 1; n <= 3; ++n) mailbox->put(numbered(n));
  EXPECT_EQ(received, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(mailbox->replaced(), 0u);
}

}  // namespace
}  // namespace korvallin::capture
