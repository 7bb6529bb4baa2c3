// The persistence stand-in's model lock and handles under several threads, and
// handles whose resource has gone while its place in the model went to another.
// The tests reach the model lock itself: holding it across public calls is the
// only way to make a thread's read locks nest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "Model.h"
#include "StandIns.h"
#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"

namespace vm::test {
namespace {

using zel::ctlrsvc::persistlib::AttributeItemByPath;
using zel::ctlrsvc::persistlib::PersistError;
using zel::ctlrsvc::persistlib::Resource;
using zel::ctlrsvc::persistlib::ResourceIterator;
namespace control = zel::ctlrsvc::persistlib::control;
namespace detail = zel::ctlrsvc::persistlib::detail;

constexpr RemResourceTypeID kMediaTypes{10};
constexpr RemResourceTypeID kMediaType{11};
constexpr const char* kSettingsPath = "RES_PRINT_ENGINE/RES_ENGINE_SETTINGS";

Resource byPath(const std::string& path) {
  bool found = false;
  Resource resource = Resource::getResourceByPath(path, found);
  if (!found) {
    throw std::runtime_error("fixture path not found: " + path);
  }
  return resource;
}

std::string errorOf(Resource& handle) {
  try {
    handle.getAttribute(ATTR_MEDIA_TYPE_ID, false);
  } catch (const PersistError& error) {
    return error.what();
  }
  return "<no error>";
}

class PersistLockTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    control::loadModelFile(fixturePath("persist_model.json"));
    mSettings = byPath(kSettingsPath);
  }

  Resource mSettings;
};

TEST_F(PersistLockTest, NestedReadLocksGoOnWhileAWriterWaits) {
  std::thread writer;
  {
    const detail::ReadLock outer = detail::readModel();
    writer = std::thread([] {
      Resource settings = byPath(kSettingsPath);
      control::writeAttribute(settings, ATTR_SET_SHIFTING_OFFSET, control::integerValue(-3));
    });
    while (!detail::ModelLock::instance().writerPending()) {
      std::this_thread::yield();
    }
    // Every call below takes the read lock again on top of the outer one.
    EXPECT_EQ(mSettings.getAttribute(ATTR_SET_SHIFTING_OFFSET, false).getIntValue(), 5);
    {
      const detail::ReadLock inner = detail::readModel();
      EXPECT_EQ(byPath(kSettingsPath).getStdStringAttribute(ATTR_SET_SHIFTING_OFFSET, false), "5");
    }
    EXPECT_TRUE(mSettings.hasAttribute(ATTR_SET_SHIFTING_OFFSET));
  }
  writer.join();
  EXPECT_EQ(control::readAttribute(mSettings, ATTR_SET_SHIFTING_OFFSET), control::integerValue(-3));
}

// Writers change two attributes together, readers check under one outer read
// lock that they never see one without the other; more readers than the lock
// has slots, so that some share one. A write lock that let a reader or a
// second writer in would show as a mismatch, a lost count or, under
// ThreadSanitizer, a race.
TEST_F(PersistLockTest, WritersExcludeReadersAndEachOther) {
  constexpr int kWriters = 2;
  constexpr int kWrites = 200;
  constexpr std::size_t kReaders = detail::ModelLock::kSlots + 2;
  constexpr int kReads = 20;
  control::putAttribute(mSettings, ATTR_SET_SHIFTING_OFFSET, control::integerValue(0));
  control::putAttribute(mSettings, ATTR_ID_STRING, control::textValue("0"));
  int writesCounted = 0;  // guarded by the model lock alone

  std::vector<std::thread> threads;
  threads.reserve(kWriters + kReaders);
  for (int writer = 0; writer < kWriters; ++writer) {
    threads.emplace_back([writer, &writesCounted] {
      Resource settings = byPath(kSettingsPath);
      for (int write = 1; write <= kWrites; ++write) {
        const int value = writer * kWrites + write;
        std::vector<AttributeItemByPath> items;
        Resource::addMultipleSetAttributeByPath(items, "ATTR_SET_SHIFTING_OFFSET", value);
        Resource::addMultipleSetAttributeByPath(items, "ATTR_ID_STRING", std::to_string(value));
        settings.setMultipleAttributesByPath(items, false);
        settings.update();
        const detail::WriteLock lock = detail::writeModel();
        ++writesCounted;
      }
    });
  }
  for (std::size_t reader = 0; reader < kReaders; ++reader) {
    threads.emplace_back([&writesCounted] {
      Resource settings = byPath(kSettingsPath);
      for (int read = 0; read < kReads; ++read) {
        const detail::ReadLock lock = detail::readModel();
        const int counted = writesCounted;
        const std::string offset = settings.getAttribute(ATTR_SET_SHIFTING_OFFSET, false).getText();
        EXPECT_EQ(settings.getStdStringAttribute(ATTR_ID_STRING, false), offset);
        EXPECT_EQ(writesCounted, counted);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(writesCounted, kWriters * kWrites);
}

// The places in the model that removed resources had are given to the
// resources added next; the handles to the removed ones must still raise,
// and the new ones must be reached.
TEST_F(PersistLockTest, HandlesToRemovedResourcesRaiseWhenTheirPlacesAreTaken) {
  Resource list = mSettings.getResource(kMediaTypes, false);
  ResourceIterator before = list.begin();
  Resource plain = *before;
  Resource gloss = *++before;
  control::removeChild(mSettings, list);

  Resource newList = control::addChild(mSettings, kMediaTypes);
  Resource newTypes[] = {control::addChild(newList, kMediaType),
                         control::addChild(newList, kMediaType)};
  control::putAttribute(newTypes[1], ATTR_MEDIA_TYPE_ID, control::textValue("matte"));
  std::vector<std::uint32_t> oldPlaces = {list.key().entry, plain.key().entry, gloss.key().entry};
  std::vector<std::uint32_t> newPlaces = {newList.key().entry, newTypes[0].key().entry,
                                          newTypes[1].key().entry};
  std::sort(oldPlaces.begin(), oldPlaces.end());
  std::sort(newPlaces.begin(), newPlaces.end());
  ASSERT_EQ(oldPlaces, newPlaces);

  struct Case {
    const char* name;
    Resource handle;
    const char* error;
  };
  Case cases[] = {
      {"removed", list,
       "getAttribute: RES_LIST_CONFIGURED_MEDIA_TYPES (10) is no longer part of the model"},
      {"below the removed one", plain,
       "getAttribute: RES_MEDIA_TYPE (11) is no longer part of the model"},
      {"from an iteration begun before", *before,
       "getAttribute: RES_MEDIA_TYPE (11) is no longer part of the model"},
  };
  for (Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    EXPECT_EQ(errorOf(testCase.handle), testCase.error);
    EXPECT_THROW(control::readAttribute(testCase.handle, ATTR_MEDIA_TYPE_ID), PersistError);
  }
  EXPECT_EQ(newTypes[1].getStdStringAttribute(ATTR_MEDIA_TYPE_ID, false), "matte");
  EXPECT_EQ(mSettings.getResource(kMediaTypes, false).key().serial, newList.key().serial);

  control::loadModelFile(fixturePath("persist_model.json"));
  EXPECT_THROW(mSettings.hasResource(kMediaTypes), PersistError);
  EXPECT_THROW(newTypes[1].getStdStringAttribute(ATTR_MEDIA_TYPE_ID, false), PersistError);
  EXPECT_TRUE(byPath(kSettingsPath).hasResource(kMediaTypes));
}

}  // namespace
}  // namespace vm::test
