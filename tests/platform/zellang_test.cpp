// The language stand-in: observer updates, the object's monitor, identity and
// the fatal assertion.
#include <gtest/gtest.h>

#include <thread>

#include "SharedNames.h"
#include "StandIns.h"
#include "zellang/Assertion.h"
#include "zellang/IObserver.h"
#include "zellang/Object.h"
#include "zellang_control/LangControl.h"

namespace vm::test {
namespace {

using zel::lang::IObject;

struct Subject {
  int value = 0;
};

class RecordingObserver : public zel::lang::Object, public zel::lang::IObserver<Subject> {
 public:
  using zel::lang::IObserver<Subject>::update;
  // The using-declaration above keeps the shorter overloads visible, which this override would
  // otherwise hide by name.
  void update(const Subject& subject, unsigned timeout,
              const zel::lang::UpdateArguments& arguments) override {
    mValue = subject.value;
    mTimeout = timeout;
    mArgumentCount = arguments.size();
  }

  int mValue = 0;
  unsigned mTimeout = 0;
  // Starts at 99 so that the expected 0 proves the update wrote it.
  std::size_t mArgumentCount = 99;
};

using ZelLangTest = StandInTest;

TEST_F(ZelLangTest, ShortUpdatesEndInTheFullOneWithAnInfiniteTimeOutAndNoArguments) {
  RecordingObserver observer;
  zel::lang::IObserver<Subject>& asObserver = observer;

  asObserver.update(Subject{7});

  EXPECT_EQ(observer.mValue, 7);
  EXPECT_EQ(observer.mTimeout, IObject::getInfinite());
  EXPECT_EQ(observer.mArgumentCount, 0U);
}

TEST_F(ZelLangTest, MonitorIsReentrantAndExcludesOtherThreadsUntilFullyReleased) {
  zel::lang::Object object;
  object.acquire(IObject::getInfinite());
  object.acquireWrite(IObject::getInfinite());
  EXPECT_EQ(object.nofAcquired(), 2);

  // Starts true so that a passing check needs attempt to have answered false; join orders the
  // write before the read.
  bool otherGotIt = true;
  std::thread([&] { otherGotIt = object.attempt(0); }).join();
  EXPECT_FALSE(otherGotIt);

  object.release(2);
  EXPECT_EQ(object.nofAcquired(), 0);
  std::thread([&] {
    otherGotIt = object.attempt(0);
    // The thread gives back what it took, so the release further down finds nothing held and must
    // throw.
    object.release(1);
  }).join();
  EXPECT_TRUE(otherGotIt);
  EXPECT_THROW(object.release(1), std::logic_error);
}

TEST_F(ZelLangTest, IdentityComparesObjectsNotContents) {
  zel::lang::Object first;
  zel::lang::Object second;
  EXPECT_TRUE(first.equals(first));
  EXPECT_FALSE(first.equals(second));
  EXPECT_NE(first.less(second), second.less(first));
}

TEST_F(ZelLangTest, FatalAssertionReportsTheMessageAsTextAndRaises) {
  EXPECT_THROW(
      zel::lang::Assertion::fatal("CONVERTER", "proglibs/zellang/conversion",
                                  "zel::lang::Converter::convert", 42, "no value for %s %d"),
      zel::lang::AssertionError);

  const auto fatals = recordsOf(dus::RecordKind::Fatal);
  ASSERT_EQ(fatals.size(), 1U);
  EXPECT_EQ(fatals[0].component, "CONVERTER");
  EXPECT_EQ(fatals[0].source, "proglibs/zellang/conversion");
  EXPECT_EQ(fatals[0].function, "zel::lang::Converter::convert");
  EXPECT_EQ(fatals[0].line, 42);
  EXPECT_EQ(fatals[0].message, "no value for %s %d");
  EXPECT_EQ(zel::lang::control::fatalAssertionCount(), 1U);
}

}  // namespace
}  // namespace vm::test
