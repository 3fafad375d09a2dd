// Seed words must be wiped before their memory goes back to the allocator. This program's own
// operator new and delete (plain malloc and free, so sanitizers see matching pairs) look at each
// block being freed while a watch is armed, before it is released.
#include <malloc.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "wallet_fixture.hpp"

namespace {

struct Watch {
  std::array<std::array<char, 16>, 24> words{};
  std::array<std::size_t, 24> lengths{};
  std::size_t count = 0;
  std::atomic<bool> armed{false};
  std::atomic<int> blocks_holding_every_word{0};
};

Watch watch;

void look_before_release(void* block) {
  if (block == nullptr || !watch.armed.load()) return;
  const std::size_t size = ::malloc_usable_size(block);
  for (std::size_t i = 0; i < watch.count; ++i) {
    if (::memmem(block, size, watch.words[i].data(), watch.lengths[i]) == nullptr) return;
  }
  ++watch.blocks_holding_every_word;
}

void* allocate(std::size_t size) {
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void release(void* block) noexcept {
  look_before_release(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }

namespace korvallin::testing {
namespace {

// Arms the watch for the words of a phrase while it lives.
class FreedWordsWatch {
 public:
  explicit FreedWordsWatch(const std::vector<std::string>& words) {
    watch.count = 0;
    for (const std::string& word : words) {
      if (word.size() > watch.words[0].size() || watch.count == watch.words.size()) continue;
      std::memcpy(watch.words[watch.count].data(), word.data(), word.size());
      watch.lengths[watch.count++] = word.size();
    }
    watch.blocks_holding_every_word = 0;
    watch.armed = true;
  }
  FreedWordsWatch(const FreedWordsWatch&) = delete;
  FreedWordsWatch& operator=(const FreedWordsWatch&) = delete;
  ~FreedWordsWatch() { watch.armed = false; }
  int blocks_freed_holding_the_phrase() const { return watch.blocks_holding_every_word.load(); }
};

class FreedSecretsTest : public WalletServiceTest {};

TEST_F(FreedSecretsTest, APendingSeedPreviewIsWipedWhenItsWalletIsReleased) {
  auto shown = account("ann")->generate_seed_preview();
  ASSERT_TRUE(shown.has_value());
  ASSERT_EQ(shown->size(), 12u);
  const FreedWordsWatch freed(*shown);
  service_.reset();  // the registry and the account wallet holding the pending phrase go
  EXPECT_EQ(freed.blocks_freed_holding_the_phrase(), 0);
}

// The watch itself: an unwiped list of the same words is seen when freed.
TEST_F(FreedSecretsTest, TheWatchSeesAnUnwipedCopy) {
  auto shown = account("ann")->generate_seed_preview();
  ASSERT_TRUE(shown.has_value());
  const FreedWordsWatch freed(*shown);
  { const std::vector<std::string> copy = *shown; }
  EXPECT_EQ(freed.blocks_freed_holding_the_phrase(), 1);
}

}  // namespace
}  // namespace korvallin::testing
