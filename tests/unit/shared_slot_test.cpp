// The shared slot on its own: a load gives the current object, and an object
// a reader loaded stays alive while a writer replaces it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "Sync.h"
#include "sharedslot.h"

namespace vm::test {
namespace {

using zel::dvcprx::vosk_morvek::SharedSlot;

// Marks itself dead on destruction, so a reader holding a freed one sees it
// (and the sanitizer builds see the access).
struct Held {
  explicit Held(int serial) : number(serial) {}
  ~Held() { alive = false; }
  int number;
  std::atomic<bool> alive{true};
};

TEST(SharedSlotTest, LoadGivesTheCurrentObjectAndExchangeHandsBackThePreviousOne) {
  SharedSlot<Held> slot;
  EXPECT_EQ(slot.load(), nullptr);

  const auto first = std::make_shared<Held>(1);
  EXPECT_EQ(slot.exchange(first), nullptr);
  EXPECT_EQ(slot.load(), first);

  const auto second = std::make_shared<Held>(2);
  EXPECT_EQ(slot.exchange(second), first);
  EXPECT_EQ(slot.load(), second);

  EXPECT_EQ(slot.exchange(nullptr), second);
  EXPECT_EQ(slot.load(), nullptr);
}

// Readers on several threads load while a writer replaces the object and lets
// go of each previous one at once: every object a reader got is alive for as
// long as the reader holds it.
TEST(SharedSlotTest, AnObjectLoadedWhileItIsReplacedStaysAliveForItsReader) {
  constexpr int kReaders = 4;
  constexpr int kLoads = 20000;
  constexpr int kReplacements = 2000;
  const Watchdog watchdog("shared slot readers and writer");
  SharedSlot<Held> slot;
  slot.exchange(std::make_shared<Held>(0));
  Signal start;
  std::atomic<int> deadSeen{0};
  {
    std::vector<std::unique_ptr<Background>> readers;
    readers.reserve(kReaders);
    for (int reader = 0; reader < kReaders; ++reader) {
      readers.push_back(std::make_unique<Background>([&] {
        start.wait("start of the readers");
        for (int load = 0; load < kLoads; ++load) {
          const std::shared_ptr<Held> held = slot.load();
          if (held == nullptr || !held->alive) {
            deadSeen.fetch_add(1);
          }
        }
      }));
    }
    const Background writer([&] {
      start.wait("start of the writer");
      for (int replacement = 1; replacement <= kReplacements; ++replacement) {
        slot.exchange(std::make_shared<Held>(replacement));
      }
    });
    start.set();
  }
  EXPECT_EQ(deadSeen.load(), 0);
  EXPECT_EQ(slot.load()->number, kReplacements);
}

}  // namespace
}  // namespace vm::test
