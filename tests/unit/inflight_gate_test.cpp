// The in-flight gate on its own: a pass taken while the gate is open keeps
// its owner alive, and retiring closes the gate to new passes.
#include <gtest/gtest.h>

#include <memory>

#include "inflightgate.h"

namespace vm::test {
namespace {

using zel::dvcprx::vosk_morvek::InFlightGate;

TEST(InFlightGateTest, RetiringFromInsideKeepsTheOwnerUntilTheOutermostPassLeaves) {
  auto owner = std::make_shared<InFlightGate>();
  const std::weak_ptr<InFlightGate> watched = owner;
  bool openInside = true;
  bool refusedInside = false;
  {
    const InFlightGate::Pass outer(*owner);
    ASSERT_TRUE(outer);
    {
      const InFlightGate::Pass inner(*owner);
      owner->retire(owner, true);
      openInside = owner->isOpen();
      const InFlightGate::Pass late(*owner);
      refusedInside = !late;
      owner.reset();
    }
    EXPECT_FALSE(watched.expired());
  }
  EXPECT_FALSE(openInside);
  EXPECT_TRUE(refusedInside);
  EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace vm::test
