// The persistence stand-in's resource model: paths, child look-ups, iteration,
// and attribute reads and writes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ScratchDirectory.h"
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

// Paths accept such a number in place of the type's name, so "8/165" leads to the engine settings.
constexpr RemResourceTypeID kRoot{1};
constexpr RemResourceTypeID kResource{3};
constexpr RemResourceTypeID kValue{7};
constexpr RemResourceTypeID kPrintEngine{8};
constexpr RemResourceTypeID kSheet{17};
constexpr RemResourceTypeID kTray{32};
constexpr RemResourceTypeID kEngineSettings{165};

// An absolute path: it begins with a slash and the root's own type. The selectors in brackets pick
// one child among several of a type; the value it ends at holds 300.
constexpr const char* kVelocityValuePath =
    "/RES_MODULAR_RESOURCE_MODEL/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=printer]/"
    "RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=process]/RES_LIST_ENGINE_INFORMATION_ITEMS/"
    "RES_ENGINE_INFORMATION_ITEM[@ATTR_ID_STRING=dfd_in_velocity]/RES_LIST_VALUES/"
    "RES_VALUE[@ATTR_ID=0]";

// Starts below the root, without a slash. Steps that have no selector take the first child of
// their type. It ends at the list, whose children the look-up tests then select.
constexpr const char* kVelocityValuesPath =
    "RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=printer]/RES_LIST_RESOURCES/RES_RESOURCE/"
    "RES_LIST_ENGINE_INFORMATION_ITEMS/RES_ENGINE_INFORMATION_ITEM/RES_LIST_VALUES";

// Only something to subscribe in the call-logging test, which looks at the log line and not at
// deliveries.
struct IgnoringHandler : zel::iface::persisti::INotifyAttribute {
  void attributeChanged(const zel::iface::persisti::NotifyAttributeData&) override {}
};

// A path missing from the fixture raises runtime_error, so the tests' handlers for PersistError do
// not mistake it for the error they expect.
Resource byPath(const std::string& path) {
  bool found = false;
  Resource resource = Resource::getResourceByPath(path, found);
  if (!found) {
    throw std::runtime_error("fixture path not found: " + path);
  }
  return resource;
}

// A missing attribute yields a marker text, so a comparison fails with a readable message instead
// of reading an empty optional.
std::string textOf(const Resource& resource, RemAttributeIDEnum id) {
  const auto value = control::readAttribute(resource, id);
  return value ? value->text : "<missing>";
}

class PersistModelTest : public StandInTest {
 protected:
  // Each test starts from a newly loaded fixture. mSettings belongs to that model: a test that
  // loads another one has to look it up again before using it.
  void SetUp() override {
    StandInTest::SetUp();
    control::loadModelFile(fixturePath("persist_model.json"));
    mSettings = byPath("RES_PRINT_ENGINE/RES_ENGINE_SETTINGS");
  }

  Resource mSettings;
};

// ---------------------------------------------------------------- paths

struct PathCase {
  const char* path;
  RemResourceTypeID type;
  RemAttributeIDEnum id;
  const char* text;  // of that attribute, identifying the resource found
};

TEST_F(PersistModelTest, PathsOfBothFormsFindTheFirstMatchingResource) {
  // Covers absolute and relative paths, names and numbers. A slash inside a selector belongs to
  // its value, as in a/b. A selector with nothing after the equals sign matches an attribute whose
  // text is empty, and a boolean is matched by its text, true.
  const PathCase cases[] = {
      {kVelocityValuePath, kValue, ATTR_VALUE, "300"},
      {"RES_PRINT_ENGINE/RES_ENGINE_SETTINGS/RES_LIST_OEM_ERROR_LOCATIONS/RES_VALUE", kValue,
       ATTR_VALUE, "7"},
      {"/RES_MODULAR_RESOURCE_MODEL/RES_PRINT_ENGINE/RES_ENGINE_SETTINGS", kEngineSettings,
       ATTR_SET_SHIFTING_OFFSET, "5"},
      {"RES_LIST_RESOURCES/RES_RESOURCE", kResource, ATTR_ID_STRING, "scanner"},
      {"RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=a/b]", kResource, ATTR_ID_STRING, "a/b"},
      {"8/165", kEngineSettings, ATTR_ID_STRING, "settings"},
      {"500", RemResourceTypeID{500}, static_cast<RemAttributeIDEnum>(1400), "3"},
      {"RES_PRINT_ENGINE/RES_ENGINE_SETTINGS[@ATTR_DATE_TIME_LAST_SHADING_CORRECTION=]",
       kEngineSettings, ATTR_ID_STRING, "settings"},
      {"RES_PRINT_ENGINE/RES_ENGINE_SETTINGS[@ATTR_IN_USE=true]", kEngineSettings, ATTR_ID_STRING,
       "settings"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.path);
    bool found = false;
    const Resource resource = Resource::getResourceByPath(testCase.path, found);
    ASSERT_TRUE(found);
    EXPECT_EQ(resource.getType(), testCase.type);
    // The type alone would not tell one sibling from another; the attribute's text does, so
    // "scanner" shows that the first of several resources was taken.
    EXPECT_EQ(textOf(resource, testCase.id), testCase.text);
  }
}

TEST_F(PersistModelTest, TheAbsoluteRootPathNamesTheRoot) {
  bool found = false;
  const Resource root = Resource::getResourceByPath("/RES_MODULAR_RESOURCE_MODEL", found);
  ASSERT_TRUE(found);
  // Equal serials mean the same resource. The entry part of a key would not do, as a place in the
  // model can be given to another resource later.
  EXPECT_EQ(root.key().serial, Resource::getRoot().key().serial);
}

TEST_F(PersistModelTest, UnresolvedAndMalformedPathsAreNotFound) {
  // An absolute path must begin with the root's type and a relative one must not, so both
  // /RES_PRINT_ENGINE and RES_MODULAR_RESOURCE_MODEL fail. The row of nines is beyond 64 bits. The
  // last entry holds a NUL after the first step: 16 characters, the NUL and 20 more make the 37
  // given, and a std::string keeps them all.
  const std::string cases[] = {
      "",
      "/",
      "//",
      "RES_PRINT_ENGINE/",
      "RES_PRINT_ENGINE//RES_ENGINE_SETTINGS",
      "/RES_PRINT_ENGINE",
      "RES_MODULAR_RESOURCE_MODEL",
      "RES_NO_SUCH_TYPE",
      "RES_TRAY",
      "99999999999999999999",
      "RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=nobody]",
      "RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=printer",
      "RES_LIST_RESOURCES/RES_RESOURCE[ATTR_ID_STRING=printer]",
      "RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING]",
      "RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_NO_SUCH=printer]",
      "RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=printer]x",
      "RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=printer][@ATTR_ID=0]",
      "RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=a/b]/RES_LIST_RESOURCES",
      std::string("RES_PRINT_ENGINE\0/RES_ENGINE_SETTINGS", 37),
  };
  for (const auto& path : cases) {
    SCOPED_TRACE(path);
    // Starts as true, so a call that forgets to set it fails the test.
    bool found = true;
    Resource resource = Resource::getResourceByPath(path, found);
    EXPECT_FALSE(found);
    EXPECT_FALSE(resource.isValid());
    // The handle that comes back is invalid and raises when used, so a caller that ignores found
    // does not go on unnoticed.
    EXPECT_THROW(resource.hasResource(kValue), PersistError);
  }
}

// Every prefix of a valid path is either a shorter valid path (it ends where
// a step ends) or malformed; none may read past its end.
TEST_F(PersistModelTest, EveryPrefixOfAPathEndsAtAStepOrIsNotFound) {
  const std::string path = kVelocityValuePath;
  // Includes length 0, the empty path, and the full length, where the whole path must be found.
  for (std::size_t length = 0; length <= path.size(); ++length) {
    const std::string prefix = path.substr(0, length);
    SCOPED_TRACE(prefix);
    // A prefix is complete when the next character is a slash or opens a selector, which holds as
    // no selector value in this path contains either. Length 27 is the root's path and is found;
    // length 28 adds a trailing slash and is not. The test for length > 1 is needed since the
    // empty prefix is also followed by a slash.
    const bool endsAtStep =
        length > 1 && (length == path.size() || path[length] == '/' || path[length] == '[');
    bool found = false;
    Resource::getResourceByPath(prefix, found);
    EXPECT_EQ(found, endsAtStep);
  }
}

// ---------------------------------------------------------------- lookups

TEST_F(PersistModelTest, ChildLookupByAttributeComparesTexts) {
  Resource values = byPath(kVelocityValuesPath);
  struct Case {
    RemAttributeValue selector;
    const char* value;  // ATTR_VALUE of the child found, nullptr for none
  };
  // Only the selector's text counts. Kind 10 with integer 99 and text "1" finds the child 310,
  // whereas "00" finds none although its integer 0 matches that of the first child.
  const Case cases[] = {
      {RemAttributeValue::stored(0, 0, "0"), "300"},
      {RemAttributeValue::stored(10, 99, "1"), "310"},
      {RemAttributeValue::stored(0, 0, "00"), nullptr},
      {RemAttributeValue::stored(0, 2, "2"), nullptr},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.selector.getText());
    EXPECT_EQ(values.hasResource(ATTR_ID, testCase.selector), testCase.value != nullptr);
    if (testCase.value == nullptr) {
      // Where hasResource says false, getResource raises instead of handing out an invalid handle.
      EXPECT_THROW(values.getResource(ATTR_ID, testCase.selector, false), PersistError);
      continue;
    }
    EXPECT_EQ(textOf(values.getResource(ATTR_ID, testCase.selector, false), ATTR_VALUE),
              testCase.value);
  }
}

TEST_F(PersistModelTest, ChildLookupByTypeTakesTheFirstAndRaisesWhenThereIsNone) {
  Resource list = byPath("RES_PRINT_ENGINE/RES_ENGINE_SETTINGS/RES_LIST_CONFIGURED_MEDIA_TYPES");
  // The list holds plain and then gloss; asking by type gives the first in order.
  EXPECT_EQ(textOf(list.getResource(RemResourceTypeID{11}, false), ATTR_MEDIA_TYPE_ID), "plain");
  EXPECT_TRUE(mSettings.hasResource(kSheet));
  EXPECT_FALSE(mSettings.hasResource(kTray));
  EXPECT_THROW(mSettings.getResource(kTray, false), PersistError);
}

TEST_F(PersistModelTest, IterationWalksTheChildrenAsTheyWereAtBegin) {
  Resource list = byPath("RES_PRINT_ENGINE/RES_ENGINE_SETTINGS/RES_LIST_CONFIGURED_MEDIA_TYPES");
  ResourceIterator it = list.begin();
  const ResourceIterator end = list.end();
  // Added after begin and end were taken, so the walk must not reach it. It has no media type id
  // either, so reading that below would raise.
  control::addChild(list, RemResourceTypeID{11});

  std::vector<std::string> ids;
  // The guard ends the loop after 10 rounds should the iterator never equal end.
  for (std::size_t guard = 0; it != end && guard < 10; ++guard, ++it) {
    ids.push_back(it->getStdStringAttribute(ATTR_MEDIA_TYPE_ID, false));
    EXPECT_EQ((*it).getType(), RemResourceTypeID{11});
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"plain", "gloss"}));
  // An iterator at its end raises when dereferenced, as does one that never belonged to a list.
  EXPECT_THROW(*it, PersistError);
  EXPECT_THROW(*ResourceIterator(), PersistError);
}

TEST_F(PersistModelTest, ResourceWithoutChildrenIteratesNothing) {
  Resource sheet = mSettings.getResource(kSheet, false);
  // An empty range shows as begin and end not differing, by the same operator that the loops use.
  EXPECT_FALSE(sheet.begin() != sheet.end());
}

// ---------------------------------------------------------------- attributes

TEST_F(PersistModelTest, MissingAttributesRaiseNamingAttributeAndResource) {
  // All of these work on ATTR_WIDTH, which the settings lack. The set operations are included
  // because they change existing attributes and do not create one; addAttribute does that and is
  // left out.
  const std::vector<std::pair<const char*, std::function<void(Resource&)>>> operations = {
      {"getAttribute", [](Resource& r) { r.getAttribute(ATTR_WIDTH, false); }},
      {"getBoolAttribute", [](Resource& r) { r.getBoolAttribute(ATTR_WIDTH, false); }},
      {"getStdStringAttribute", [](Resource& r) { r.getStdStringAttribute(ATTR_WIDTH, false); }},
      {"setAttribute",
       [](Resource& r) {
         r.setAttribute(ATTR_WIDTH, RemAttributeValue::stored(0, 1, "1"), false);
       }},
      {"setBoolAttribute", [](Resource& r) { r.setBoolAttribute(ATTR_WIDTH, true, false); }},
      {"setStdWStringAttribute",
       [](Resource& r) { r.setStdWStringAttribute(ATTR_WIDTH, L"1", false); }},
  };
  // Checks the precondition; if the fixture gained this attribute, the operations below would
  // succeed.
  EXPECT_FALSE(mSettings.hasAttribute(ATTR_WIDTH));
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    try {
      operation(mSettings);
      ADD_FAILURE() << "no error";
    } catch (const PersistError& error) {
      const std::string message = error.what();
      // The message has to give names, not just the numeric ids the call was made with.
      EXPECT_NE(message.find("ATTR_WIDTH"), std::string::npos) << message;
      EXPECT_NE(message.find("RES_ENGINE_SETTINGS"), std::string::npos) << message;
    }
    // A write that raised must not have created the attribute, which would also spoil the
    // operations that follow.
    EXPECT_FALSE(control::readAttribute(mSettings, ATTR_WIDTH).has_value());
  }
}

TEST_F(PersistModelTest, WritesStoreWhatTheirRuleSays) {
  struct Case {
    const char* name;
    RemAttributeIDEnum id;
    std::function<void(Resource&)> write;
    control::StoredValue expected;
  };
  // The cases run in order on the same resource, so the second meets the value 2, "NEAR" left by
  // the first. Wide text is cut to the low byte of each character: U+0141 becomes 0x41, the letter
  // A, giving "Ax".
  const Case cases[] = {
      {"setAttribute keeps kind, integer and text",
       ATTR_SET_SHIFTING_OFFSET,
       [](Resource& r) {
         // Kind, integer and text are stored as given, even though the text is not the integer
         // written out.
         r.setAttribute(ATTR_SET_SHIFTING_OFFSET, RemAttributeValue::stored(167, 2, "NEAR"), false);
       },
       {167, 2, "NEAR"}},
      {"setBoolAttribute stores a boolean over an integer", ATTR_SET_SHIFTING_OFFSET,
       [](Resource& r) { r.setBoolAttribute(ATTR_SET_SHIFTING_OFFSET, true, false); },
       control::booleanValue(true)},
      {"setBoolAttribute false",
       ATTR_IN_USE,
       [](Resource& r) { r.setBoolAttribute(ATTR_IN_USE, false, false); },
       {control::kKindBoolean, 0, "false"}},
      {"setStdWStringAttribute keeps the kind",
       ATTR_DATE_TIME_LAST_SHADING_CORRECTION,
       [](Resource& r) {
         // The integer comes from the leading digits and stops at the T, giving 20190131; the kind
         // 8 that the attribute had stays.
         r.setStdWStringAttribute(ATTR_DATE_TIME_LAST_SHADING_CORRECTION, L"20190131T101500",
                                  false);
       },
       {8, 20190131, "20190131T101500"}},
      {"setStdWStringAttribute narrows to the low byte",
       ATTR_ID_STRING,
       [](Resource& r) { r.setStdWStringAttribute(ATTR_ID_STRING, L"\u0141x", false); },
       {control::kKindString, 0, "Ax"}},
      {"addAttribute uses the kind given",
       ATTR_WIDTH,
       [](Resource& r) {
         // The value carries kind 0, but the separate argument 8 is what gets stored. The
         // attribute must not exist yet.
         r.addAttribute(ATTR_WIDTH, RemAttributeValue::stored(0, 5, "five"), 8, false, false);
       },
       {8, 5, "five"}},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    testCase.write(mSettings);
    EXPECT_EQ(control::readAttribute(mSettings, testCase.id), testCase.expected);
  }
}

TEST_F(PersistModelTest, ReadsHandOutTheStoredValue) {
  const RemAttributeValue level = mSettings.getAttribute(ATTR_TONER_REPLACEMENT_LEVEL_C, false);
  EXPECT_EQ(level, RemAttributeValue::stored(167, 1, "TONER_REPLACEMENT_LEVEL_LOW"));
  // The attribute is an integer; reading it as a string gives its stored text.
  EXPECT_EQ(mSettings.getStdStringAttribute(ATTR_SET_SHIFTING_OFFSET, false), "5");

  // Any integer but 0 reads as true, negative ones included. The text x stored with each shows
  // that the text plays no part.
  const std::pair<int, bool> booleans[] = {{0, false}, {1, true}, {2, true}, {-1, true}};
  for (const auto& [stored, expected] : booleans) {
    control::putAttribute(mSettings, ATTR_PRESENT, {control::kKindInteger, stored, "x"});
    EXPECT_EQ(mSettings.getBoolAttribute(ATTR_PRESENT, false), expected) << stored;
  }
}

TEST_F(PersistModelTest, AddingAnAttributeThatExistsRaisesAndKeepsTheValue) {
  // Adding is for new attributes only; an existing one is refused, and its value 5 is not touched.
  EXPECT_THROW(mSettings.addAttribute(ATTR_SET_SHIFTING_OFFSET,
                                      RemAttributeValue::stored(0, 1, "1"), 0, false, false),
               PersistError);
  EXPECT_EQ(control::readAttribute(mSettings, ATTR_SET_SHIFTING_OFFSET), control::integerValue(5));
}

// ---------------------------------------------------------------- stale handles

TEST_F(PersistModelTest, HandlesThatNameNoResourceOfTheModelRaise) {
  Resource engine = byPath("RES_PRINT_ENGINE");
  Resource sheet = mSettings.getResource(kSheet, false);
  Resource list = byPath("RES_PRINT_ENGINE/RES_ENGINE_SETTINGS/RES_LIST_CONFIGURED_MEDIA_TYPES");
  Resource mediaType = list.getResource(RemResourceTypeID{11}, false);
  // Takes the whole subtree out, so the handle to the media type below the list goes stale along
  // with the list's own.
  control::removeChild(mSettings, list);
  // Has to be taken before the load below, which is what turns it stale.
  const Resource beforeLoad = byPath("RES_LIST_RESOURCES");

  struct Case {
    const char* name;
    Resource handle;
  };
  std::vector<Case> cases = {
      {"default", Resource()}, {"removed", list}, {"below a removed one", mediaType}};
  // The new model has nothing but a root. The checks run after this load, so the handles to
  // removed resources are tried against the new model too.
  control::loadModelJson(R"({"type": "RES_MODULAR_RESOURCE_MODEL"})");
  cases.push_back({"of a replaced model", beforeLoad});
  cases.push_back({"of a replaced model, attributes", sheet});

  for (auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    Resource& handle = testCase.handle;
    EXPECT_THROW(handle.hasAttribute(ATTR_WEIGHT), PersistError);
    EXPECT_THROW(handle.getAttribute(ATTR_WEIGHT, false), PersistError);
    EXPECT_THROW(handle.setAttribute(ATTR_WEIGHT, RemAttributeValue::stored(0, 1, "1"), false),
                 PersistError);
    EXPECT_THROW(handle.getResource(kValue, false), PersistError);
    EXPECT_THROW(handle.begin(), PersistError);
    // Raises although no batch is waiting: the handle is checked even when there is nothing to
    // apply.
    EXPECT_THROW(handle.update(), PersistError);
  }
  control::resetModel();
  EXPECT_THROW(engine.hasResource(kEngineSettings), PersistError);
}

// ---------------------------------------------------------------- batches

std::vector<AttributeItemByPath> batchOf(
    const std::vector<std::pair<std::string, std::string>>& textItems, const std::string& intPath,
    int intValue) {
  // The integer item goes in first and the texts follow in the order given, so a bad text path
  // comes after an item that is good.
  std::vector<AttributeItemByPath> items;
  Resource::addMultipleSetAttributeByPath(items, intPath, intValue);
  for (const auto& [path, text] : textItems) {
    Resource::addMultipleSetAttributeByPath(items, path, text);
  }
  return items;
}

TEST_F(PersistModelTest, BatchIsAppliedByUpdateOnly) {
  auto items =
      batchOf({{"RES_LIST_CONFIGURED_MEDIA_TYPES/RES_MEDIA_TYPE/ATTR_MEDIA_TYPE_ID", "12matte"},
               {"ATTR_IN_USE", "no"}},
              "RES_SHEET/ATTR_WEIGHT", 90);
  // Collects the items and leaves the model alone, hence the weight is still 80 below.
  mSettings.setMultipleAttributesByPath(items, false);
  Resource sheet = mSettings.getResource(kSheet, false);
  Resource media =
      byPath("RES_PRINT_ENGINE/RES_ENGINE_SETTINGS/RES_LIST_CONFIGURED_MEDIA_TYPES/RES_MEDIA_TYPE");
  EXPECT_EQ(control::readAttribute(sheet, ATTR_WEIGHT), control::integerValue(80));

  mSettings.update();
  EXPECT_EQ(control::readAttribute(sheet, ATTR_WEIGHT), control::integerValue(90));
  // A text item stores a string, with the integer taken from its leading digits: "12matte" gives
  // 12.
  EXPECT_EQ(control::readAttribute(media, ATTR_MEDIA_TYPE_ID),
            (control::StoredValue{control::kKindString, 12, "12matte"}));
  // The fixture holds a boolean here, but a text item replaces it with a string value.
  EXPECT_EQ(control::readAttribute(mSettings, ATTR_IN_USE), control::textValue("no"));

  // Applied once: a second update has nothing to apply.
  control::putAttribute(sheet, ATTR_WEIGHT, control::integerValue(1));
  // Had the batch still been waiting, the weight would return to 90 instead of staying at 1.
  mSettings.update();
  EXPECT_EQ(control::readAttribute(sheet, ATTR_WEIGHT), control::integerValue(1));
}

TEST_F(PersistModelTest, BatchWithAPathThatDoesNotResolveKeepsNothing) {
  // Among these are an attribute that exists but not on the sheet, a type that is not a child of
  // the settings, and paths that stop before naming an attribute.
  const char* badPaths[] = {
      "RES_SHEET/ATTR_WIDTH",
      "RES_TRAY/ATTR_WEIGHT",
      "RES_SHEET/RES_SHEET/ATTR_WEIGHT",
      "RES_SHEET/",
      "",
      "ATTR_NO_SUCH",
      "RES_SHEET//ATTR_WEIGHT",
      "RES_SHEET[@ATTR_ID=0]/ATTR_WEIGHT",
  };
  Resource sheet = mSettings.getResource(kSheet, false);
  for (const char* bad : badPaths) {
    SCOPED_TRACE(bad);
    auto kept = batchOf({}, "RES_SHEET/ATTR_WEIGHT", 81);
    // Accepted, so the weight 81 is now waiting. The rejected batch that follows must discard this
    // one as well as itself.
    mSettings.setMultipleAttributesByPath(kept, false);
    auto items = batchOf({{bad, "1"}, {"ATTR_ID_STRING", "changed"}}, "RES_SHEET/ATTR_WEIGHT", 95);
    EXPECT_THROW(mSettings.setMultipleAttributesByPath(items, false), PersistError);
    mSettings.update();
    // 80 is the fixture's value: 81 would mean that the earlier batch survived, 95 that part of
    // the bad one did.
    EXPECT_EQ(control::readAttribute(sheet, ATTR_WEIGHT), control::integerValue(80));
    // This item was valid and stood after the bad one; it must not get through either.
    EXPECT_EQ(textOf(mSettings, ATTR_ID_STRING), "settings");
  }
}

TEST_F(PersistModelTest, BatchWhoseTargetVanishedBeforeUpdateAppliesNothing) {
  const std::vector<std::pair<const char*, std::function<void()>>> vanishings = {
      {"child removed",
       [this] {
         // Reads mSettings when it is called, so it sees the handle looked up again after the
         // reload and not the one from SetUp.
         Resource sheet = mSettings.getResource(kSheet, false);
         control::removeChild(mSettings, sheet);
       }},
      {"attribute removed",
       [this] {
         Resource sheet = mSettings.getResource(kSheet, false);
         control::removeAttribute(sheet, ATTR_WEIGHT);
       }},
  };
  for (const auto& [name, vanish] : vanishings) {
    SCOPED_TRACE(name);
    // The previous case damaged the model, so it is loaded afresh; that makes mSettings stale, and
    // it is looked up again.
    control::loadModelFile(fixturePath("persist_model.json"));
    mSettings = byPath("RES_PRINT_ENGINE/RES_ENGINE_SETTINGS");
    auto items = batchOf({{"ATTR_ID_STRING", "changed"}}, "RES_SHEET/ATTR_WEIGHT", 95);
    mSettings.setMultipleAttributesByPath(items, false);
    // The paths were accepted while the target existed; it disappears between that and the update.
    vanish();
    EXPECT_THROW(mSettings.update(), PersistError);
    // The target of this item is still there, yet it is not written: one target that has gone
    // stops the whole batch.
    EXPECT_EQ(textOf(mSettings, ATTR_ID_STRING), "settings");
  }
}

// ---------------------------------------------------------------- JSON

TEST_F(PersistModelTest, DumpedModelLoadsBackToTheSameModel) {
  // Integer and text disagree on purpose. Written as a bare 3, the value would come back with the
  // text "3", so the dump has to spell out both.
  control::putAttribute(mSettings, ATTR_WIDTH, {control::kKindInteger, 3, "not three"});
  // Likewise for a boolean, whose usual text would be "true" and not "1".
  control::putAttribute(mSettings, ATTR_LENGTH, {control::kKindBoolean, 1, "1"});
  const std::string dumped = control::dumpModelJson();
  control::loadModelJson(dumped);
  // Equal dumps alone would not reveal something that the dump leaves out both times, so single
  // values are checked as well.
  EXPECT_EQ(control::dumpModelJson(), dumped);

  // Looked up anew, because loading made mSettings stale.
  Resource settings = byPath("RES_PRINT_ENGINE/RES_ENGINE_SETTINGS");
  EXPECT_EQ(control::readAttribute(settings, ATTR_WIDTH),
            (control::StoredValue{control::kKindInteger, 3, "not three"}));
  EXPECT_EQ(control::readAttribute(settings, ATTR_LENGTH),
            (control::StoredValue{control::kKindBoolean, 1, "1"}));
  EXPECT_EQ(control::readAttribute(settings, ATTR_DATE_TIME_LAST_SHADING_CORRECTION),
            (control::StoredValue{8, 0, ""}));
  // Types and attributes given by number, without a name, must survive the round trip as well.
  EXPECT_EQ(textOf(byPath("500"), static_cast<RemAttributeIDEnum>(1400)), "3");
  EXPECT_EQ(textOf(byPath(kVelocityValuePath), ATTR_VALUE), "300");
}

TEST_F(PersistModelTest, JsonValuesMapToKinds) {
  struct Case {
    const char* json;
    control::StoredValue expected;
  };
  // A bare number, boolean or string sets its kind by itself; the object form states it, and int
  // and text default to 0 and empty when left out. A string's integer comes from its leading
  // digits: 12 for "12ab", 0 for "Plain".
  const Case cases[] = {
      {"5", control::integerValue(5)},
      {"-7", control::integerValue(-7)},
      {"true", {control::kKindBoolean, 1, "true"}},
      {"false", {control::kKindBoolean, 0, "false"}},
      {R"("12ab")", {control::kKindString, 12, "12ab"}},
      {R"("Plain")", {control::kKindString, 0, "Plain"}},
      {R"({"kind": 182, "int": 2, "text": "ACTIVE"})", {182, 2, "ACTIVE"}},
      {R"({"kind": 8})", {8, 0, ""}},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.json);
    // Wraps the value as the one attribute of a root resource, type 1.
    control::loadModelJson(std::string(R"({"type": 1, "attributes": {"ATTR_NAME": )") +
                           testCase.json + "}}");
    // The root is fetched again for each case, since each load replaces the model.
    EXPECT_EQ(control::readAttribute(Resource::getRoot(), ATTR_NAME), testCase.expected);
  }
}

TEST_F(PersistModelTest, LoadErrorsNameTheirPlaceAndLeaveTheModel) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Children are counted from 0, so the third one is children[2]. 4294967296 is 2 to the power 32
  // and would become 0 if it were cut to 32 bits. A repeated key is refused instead of letting one
  // of the two win. 1e400 is beyond what a double can hold, and the single digit "e" is half a
  // byte.
  const Case cases[] = {
      {R"({"type": 1, "children": [{"type": 2}, {"type": 3},
          {"type": 3, "attributes": {"ATTR_FOO": 1}}]})",
       "children[2].attributes.ATTR_FOO: unknown attribute"},
      {R"({"type": "RES_PRINT_ENGINE"})",
       "type: the top resource must be RES_MODULAR_RESOURCE_MODEL"},
      {R"({"type": "RES_NO_SUCH"})", "type: unknown resource type RES_NO_SUCH"},
      {R"({})", "type: missing"},
      {R"({"type": 1, "children": [{"type": -1}]})", "children[0].type: a resource type is"},
      {"[", "model: not JSON"},
      {"[]", "model: a resource is an object"},
      {R"({"type": 1, "attributes": {"1449": 1}})",
       "attributes.1449: attribute id outside 0..1448"},
      {R"({"type": 1, "attributes": {"ATTR_ID": 1.5}})",
       "attributes.ATTR_ID: an attribute value is"},
      // Integers beyond 32 bits are told with the range they must be in.
      {R"({"type": 1, "attributes": {"ATTR_ID": 4294967296}})",
       "attributes.ATTR_ID: an integer from -2147483648 to 2147483647 is expected, found "
       "4294967296"},
      {R"({"type": 1, "attributes": {"ATTR_ID": {"kind": 0, "int": -2147483649}}})",
       "attributes.ATTR_ID.int: an integer from -2147483648 to 2147483647 is expected"},
      {R"({"type": 1, "children": [{"type": 2147483648}]})",
       "children[0].type: an integer from 0 to 2147483647 is expected, found 2147483648"},
      {R"({"type": 1, "attributes": {"ATTR_ID": {"int": 3}}})", "attributes.ATTR_ID.kind: missing"},
      {R"({"type": 1, "attributes": {"ATTR_ID": {"kind": 0, "txt": ""}}})",
       "attributes.ATTR_ID.txt: unknown key"},
      {R"({"type": 1, "attributes": []})", "attributes: attributes are an object"},
      {R"({"type": 1, "children": {}})", "children: children are an array"},
      {R"({"type": 1, "colour": "red"})", "colour: unknown key"},
      {R"({"type": 1, "attributes": {"ATTR_ID": 1, "ATTR_ID": 2}})",
       "attributes.ATTR_ID: the key \"ATTR_ID\" appears twice in one object"},
      {R"({"type": 1, "type": 1})", "type: the key \"type\" appears twice"},
      {R"({"type": 1, "attributes": {"ATTR_ID": 1e400}})", "model: not a model"},
      {R"({"type": 1, "attributes": {"ATTR_ID": {"kind": 10, "int": 0, "textBytes": "e"}}})",
       "attributes.ATTR_ID.textBytes: a string of hexadecimal digits"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.json);
    try {
      control::loadModelJson(testCase.json);
      ADD_FAILURE() << "loaded";
    } catch (const PersistError& error) {
      // "line:column: place: message"
      const std::string text = error.what();
      // The colon between line and column has no space after it, so the first colon with a space
      // ends the position. In "1:28: attributes.k0: unknown attribute" it is found at 4, and the
      // place begins at 6.
      const auto afterPlace = text.find(": ");
      EXPECT_NE(text.find_first_of("0123456789"), std::string::npos) << text;
      // What stands before the separator may hold nothing but digits and colons.
      EXPECT_EQ(text.substr(0, afterPlace).find_first_not_of("0123456789:"), std::string::npos)
          << text;
      // The expected text must start right behind the position; found anywhere later, it would be
      // reported for the wrong place.
      EXPECT_EQ(text.find(testCase.message), afterPlace + 2) << text;
    }
    // Reading through the old handle shows that a failed load neither changed nor replaced the
    // model.
    EXPECT_EQ(mSettings.getAttribute(ATTR_SET_SHIFTING_OFFSET, false).getText(), "5");
  }
}

TEST_F(PersistModelTest, LoadErrorsNameTheLineAndColumnOfTheirPlace) {
  const struct {
    const char* json;
    const char* start;
  } cases[] = {
      {"{\"type\": 1,\n \"children\": [\n  {\"type\": 2},\n  {\"type\": 3, \"attributes\": "
       "{\"ATTR_FOO\": 1}}]}",
       "4:30: children[1].attributes.ATTR_FOO: unknown attribute"},
      {"{\"type\": 1,\n \"attributes\": {\"ATTR_ID\": 1,\n  \"ATTR_ID\": 2}}",
       "3:3: attributes.ATTR_ID: the key"},
      {"{\"type\": 1,\n \"attributes\": {\"ATTR_ID\": 1e400}}", "2:28: model: not a model"},
      // In the model's own words, not the JSON parser's.
      {"{\"type\": 1,\n  ]", "2:3: model: not JSON: unexpected \"]\""},
      {"{\"type\": 1,\n \"children\": [\n",
       "3:1: model: not JSON: the text ends before the JSON "
       "value does"},
      {"{\"type\": 1, \"attributes\": {\"ATTR_ID\": 1e400}}",
       "1:39: model: not a model: a number beyond every integer and double"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.json);
    try {
      control::loadModelJson(testCase.json);
      ADD_FAILURE() << "loaded";
    } catch (const PersistError& error) {
      // With start position 0, rfind can match only at the very beginning, so this tests for a
      // prefix.
      EXPECT_EQ(std::string(error.what()).rfind(testCase.start, 0), 0u) << error.what();
    }
  }
}

// A file is checked as it would be loaded, and the model stays as it was; one
// that cannot be read is refused with the system's reason.
TEST_F(PersistModelTest, AModelFileIsCheckedWithoutBeingLoaded) {
  EXPECT_NO_THROW(control::checkModelFile(fixturePath("engine_settings_bare.json")));
  // The offset is still that of the fixture, so the file checked was not put in its place.
  EXPECT_EQ(mSettings.getAttribute(ATTR_SET_SHIFTING_OFFSET, false).getText(), "5");
  try {
    control::checkModelFile("/nonexistent/model.json");
    ADD_FAILURE() << "accepted";
  } catch (const PersistError& error) {
    EXPECT_EQ(std::string(error.what()),
              "/nonexistent/model.json: cannot read the model file: No such file or directory");
  }
}

// A file longer than the limit is refused after reading one byte past it,
// whatever it holds: a sparse file stands for /proc/kcore and the like.
TEST_F(PersistModelTest, AModelFileLongerThanTheLimitIsRefused) {
  const ScratchDirectory scratch;
  const auto path = scratch / "huge.json";
  // Creates the file with one character; resize_file needs it to exist.
  std::ofstream(path).put(' ');
  // Extends the file to one byte past the limit without writing the contents.
  std::filesystem::resize_file(path, control::kMaxModelFileBytes + 1);
  try {
    control::checkModelFile(path);
    ADD_FAILURE() << "accepted";
  } catch (const PersistError& error) {
    // The message speaks of the size and not of JSON: the content, which is no model either, is
    // not what gets reported.
    EXPECT_EQ(std::string(error.what()), path + ": cannot read the model file: larger than 64 MiB");
  }
}

// Resources are added down to the depth a model file may hold and no deeper,
// so that every walk over the model (a dump above all) stays bounded and a
// dump loads back; the depth counts from the root of a loaded model too.
TEST_F(PersistModelTest, ChildrenPastTheDepthLimitAreRefused) {
  // A type of its own, which the fixture's model holds nowhere.
  const RemResourceTypeID kChain{999};
  // The empty path stands for the root, which is depth 0.
  Resource deepest = control::resolveControlPath("");
  // Adds 64 levels below the root, the last of them still allowed; the next addChild would make
  // the 65th.
  for (int level = 0; level < control::kMaxModelDepth; ++level) {
    deepest = control::addChild(deepest, kChain);
  }
  try {
    control::addChild(deepest, kChain);
    ADD_FAILURE() << "added";
  } catch (const PersistError& error) {
    EXPECT_EQ(std::string(error.what()), "addChild: resources nested deeper than 64");
  }
  const auto dump = control::dumpModelJson();
  // The deepest tree that can be built must also pass the limit that applies to loading. The
  // handle deepest is stale afterwards.
  control::loadModelJson(dump);
  EXPECT_EQ(control::dumpModelJson(), dump);
  std::string path = "999";
  // The path already has its first step, so 63 more make 64 and lead to the last level.
  for (int level = 1; level < control::kMaxModelDepth; ++level) {
    path += "/999";
  }
  Resource loadedLeaf = control::resolveControlPath(path);
  // The same limit holds for a resource that came from a loaded model and not from addChild.
  EXPECT_THROW(control::addChild(loadedLeaf, kChain), PersistError);
}

// A document nested far past any model is refused where the parser stands
// at the limit, before the rest is read: 100,000 nested arrays cost no more
// than a small model. A model at the depth limit still loads.
TEST_F(PersistModelTest, NestingPastTheDepthLimitIsRefusedWhileParsing) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  try {
    control::loadModelJson(deep);
    ADD_FAILURE() << "loaded";
  } catch (const PersistError& error) {
    // The place is that of the array opened past the limit: the 132nd, the
    // first entry of the 131st.
    std::string place;
    // The outermost array adds nothing to the place and each further one adds an index, so the
    // 132nd has 131. The arrays are one character each, which puts it in column 132.
    for (int level = 0; level < 131; ++level) {
      place += "[0]";
    }
    EXPECT_EQ(std::string(error.what()), "1:132: " + place + ": resources nested deeper than 64");
  }
  // Builds the deepest text that a model may have: 64 resources with their children arrays make
  // 128 levels, and the last resource, its attributes and the value object add 3, in all 131.
  std::string model;
  for (int level = 0; level < 64; ++level) {
    model += R"({"type": 1, "children": [)";
  }
  // All 64 closing brackets are appended at once; the braces that belong between them are put in
  // afterwards.
  model += R"({"type": 1, "attributes": {"ATTR_ID": {"kind": 0}}})" + std::string(64, ']');
  for (int level = 0; level < 64; ++level) {
    // Puts a brace behind each bracket from left to right. At level 0 the position is 63 from the
    // end, just after the first bracket; at level 63 it is the end itself. The text ends as ]}]}]}
    // and so on.
    model.insert(model.size() - (63 - level), "}");
  }
  EXPECT_NO_THROW(control::loadModelJson(model));
  // One more resource around the model pushes its last one past the limit.
  EXPECT_THROW(control::loadModelJson(R"({"type": 1, "children": [)" + model + "]}"), PersistError);
}

// The resource depth is checked on its own, not only through the nesting of
// the text: a bare resource (no attributes below it) at the last level loads,
// one a level deeper is refused at its place.
TEST_F(PersistModelTest, ABareResourceOneLevelPastTheDepthLimitIsRefused) {
  // Gives a root with depth resources nested below it, each the only child of the one above; depth
  // 0 is the root alone.
  const auto chain = [](int depth) {
    std::string json;
    for (int level = 0; level < depth; ++level) {
      json += R"({"type": 1, "children": [)";
    }
    json += R"({"type": 1})";
    for (int level = 0; level < depth; ++level) {
      json += "]}";
    }
    return json;
  };
  EXPECT_NO_THROW(control::loadModelJson(chain(control::kMaxModelDepth)));
  std::string place;
  // Runs to the limit inclusive, which gives 65 steps: the place of the first resource that is too
  // deep.
  for (int level = 0; level <= control::kMaxModelDepth; ++level) {
    place += (place.empty() ? "" : ".") + std::string("children[0]");
  }
  try {
    control::loadModelJson(chain(control::kMaxModelDepth + 1));
    ADD_FAILURE() << "loaded";
  } catch (const PersistError& error) {
    const std::string text = error.what();
    // Drops the line and column and compares only the place and the message.
    EXPECT_EQ(text.substr(text.find(": ") + 2), place + ": resources nested deeper than 64");
  }
}

// A wide object is read in time linear in its keys: each key is appended
// in order, the duplicate check being a look-up of its own. Inserting each
// key through the object's linear search took over 30 s for this many.
TEST_F(PersistModelTest, AWideObjectIsReadInLinearTime) {
  constexpr int kKeys = 200000;
  std::string json = R"({"type": 1, "attributes": {)";
  for (int key = 0; key < kKeys; ++key) {
    // The first key goes without a comma in front, so the list stays valid JSON.
    json += (key == 0 ? "\"k" : ", \"k") + std::to_string(key) + "\": 1";
  }
  json += "}}";
  const auto started = std::chrono::steady_clock::now();
  try {
    control::loadModelJson(json);
    ADD_FAILURE() << "loaded";
  } catch (const PersistError& error) {
    // No key here is a known attribute, and the first is the one reported, at column 28 where its
    // quote opens. The load is meant to fail; what counts is how long it takes to get there.
    EXPECT_EQ(std::string(error.what()), "1:28: attributes.k0: unknown attribute");
  }
  // A wide bound, so that a slow machine passes while time growing with the square of the keys
  // does not.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// The place of a fault found after parsing is looked up in the text only
// then; a long array of resources before it makes no difference.
TEST_F(PersistModelTest, AFaultAfterManyResourcesIsPlacedAtItsLineAndColumn) {
  std::string json = R"({"type": 1, "children": [)";
  for (int index = 0; index < 20000; ++index) {
    // Each resource stands on a line of its own after the opening line, so the one with index n is
    // on line n + 2.
    json += "\n" + std::string(R"({"type": 2, "attributes": {"ATTR_ID": 1}},)");
  }
  json += "\n" + std::string(R"({"type": 2, "attributes": {"ATTR_FOO": 1}}]})");
  try {
    control::loadModelJson(json);
    ADD_FAILURE() << "loaded";
  } catch (const PersistError& error) {
    EXPECT_EQ(std::string(error.what()),
              "20002:28: children[20000].attributes.ATTR_FOO: unknown attribute");
  }
}

// Texts that are not UTF-8 (narrowed wide names) are dumped as their bytes and
// read back unchanged.
TEST_F(PersistModelTest, ADumpLoadsBackToTheSameModelWhateverBytesItsTextsHold) {
  auto root = Resource::getRoot();
  // In UTF-8, 0xe4 must be followed by continuation bytes, which the letter u is not, and 0xff
  // does not occur at all.
  const std::string latin1 = "f\xe4uilles\xff\x80";
  control::putAttribute(root, ATTR_NAME, control::textValue(latin1));
  // These two bytes have the shape of a UTF-8 sequence but are an overlong form, which the
  // standard forbids. The integer 7 cannot be derived from the text, so the dump has to carry it
  // separately.
  control::putAttribute(root, ATTR_ID, {control::kKindString, 7, "\xc0\xaf"});
  const auto dump = control::dumpModelJson();
  // Two lower-case hexadecimal digits per byte: 66 is the f, e4 the byte after it.
  EXPECT_NE(dump.find("\"textBytes\": \"66e475696c6c6573ff80\""), std::string::npos) << dump;
  control::loadModelJson(dump);
  EXPECT_EQ(control::dumpModelJson(), dump);
  // Read through a new root handle, since the load has replaced the model that root belonged to.
  const auto name = control::readAttribute(Resource::getRoot(), ATTR_NAME);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name->text, latin1);
  EXPECT_EQ(control::readAttribute(Resource::getRoot(), ATTR_ID)->intValue, 7);
}

TEST_F(PersistModelTest, LoadingAFileThatIsNotThereRaises) {
  EXPECT_THROW(control::loadModelFile(fixturePath("no_such_model.json")), PersistError);
  // The failed load left the fixture's model in place, so the old handle still works.
  EXPECT_TRUE(mSettings.hasAttribute(ATTR_SET_SHIFTING_OFFSET));
}

// ---------------------------------------------------------------- calls

TEST_F(PersistModelTest, PublicOperationsAreCountedAndLogged) {
  // The handles are fetched before the loop, because the look-ups are public calls and would be
  // counted too.
  Resource engine = byPath("RES_PRINT_ENGINE");
  Resource values = byPath(kVelocityValuesPath);
  std::vector<AttributeItemByPath> items;
  const auto recorder = std::make_shared<IgnoringHandler>();
  // The log gives the number of items, 22, and not their paths.
  std::vector<AttributeItemByPath> batch(22);
  for (auto& item : batch) {
    item.path = "ATTR_SET_SHIFTING_OFFSET";
  }

  // Attributes and types are logged as numbers, so ATTR_ID shows as 76, and values by their text.
  // The order matters in places: update follows the batch it applies, and unsubscribing follows
  // the subscription.
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { engine.getResource(kEngineSettings, false); }, "getResource(165,false)"},
      {[&] { values.getResource(ATTR_ID, RemAttributeValue::stored(0, 3, "3"), true); },
       "getResource(76,3,true)"},
      {[&] { mSettings.hasResource(kSheet); }, "hasResource(17)"},
      {[&] { mSettings.hasResource(ATTR_ID, RemAttributeValue::stored(0, 3, "3")); },
       "hasResource(76,3)"},
      {[&] { mSettings.hasAttribute(ATTR_DATE_TIME_LAST_SHADING_CORRECTION); },
       "hasAttribute(987)"},
      {[&] { mSettings.getAttribute(ATTR_SET_SHIFTING_OFFSET, false); }, "getAttribute(974,false)"},
      {[&] { mSettings.getBoolAttribute(ATTR_PRESENT, false); }, "getBoolAttribute(228,false)"},
      {[&] { mSettings.getStdStringAttribute(ATTR_ID_STRING, false); },
       "getStdStringAttribute(133,false)"},
      {[&] {
         mSettings.setAttribute(ATTR_SET_SHIFTING_OFFSET, RemAttributeValue::stored(0, -3, "-3"),
                                false);
       },
       "setAttribute(974,-3,false)"},
      {[&] { mSettings.setBoolAttribute(ATTR_HIGH_VOLUME_MODE_ENABLED, true, false); },
       "setBoolAttribute(916,true,false)"},
      {[&] {
         mSettings.setStdWStringAttribute(ATTR_DATE_TIME_LAST_SHADING_CORRECTION,
                                          L"20190131T101500", false);
       },
       "setStdWStringAttribute(987,20190131T101500,false)"},
      {[&] {
         mSettings.addAttribute(ATTR_DATE_TIME_LAST_AUTO_GRADATION_ADJUSTMENT,
                                RemAttributeValue::stored(8, 0, ""), 8, false, false);
       },
       "addAttribute(988,8,false,false)"},
      {[&] { mSettings.setMultipleAttributesByPath(batch, false); },
       "setMultipleAttributesByPath(22,false)"},
      {[&] { mSettings.update(); }, "update"},
      {[&] { mSettings.begin(); }, "begin"},
      {[&] { mSettings.end(); }, "end"},
      {[&] { mSettings.subscribeAttributeChanged(recorder); }, "subscribeAttributeChanged"},
      {[&] { mSettings.unsubscribeAttributeChanged(recorder); }, "unsubscribeAttributeChanged"},
      {[&] { Resource::RegisterPersistClient("RemLin"); }, "RegisterPersistClient(RemLin)"},
      {[&] { Resource::UnregisterPersistClient(); }, "UnregisterPersistClient"},
      {[&] { Resource::addMultipleSetAttributeByPath(items, "RES_SHEET/ATTR_WEIGHT", 80); },
       "addMultipleSetAttributeByPath(RES_SHEET/ATTR_WEIGHT,80)"},
      {[&] { Resource::addMultipleSetAttributeByPath(items, "ATTR_NAME", std::string("Plain")); },
       "addMultipleSetAttributeByPath(ATTR_NAME,Plain)"},
      {[&] { Resource::getRoot(); }, "getRoot"},
      {[&] {
         bool found = false;
         // The path is malformed and nothing is found, but the call is logged with the path as it
         // was given.
         Resource::getResourceByPath("RES_NO[", found);
       },
       "getResourceByPath(RES_NO[)"},
      {[&] { mSettings.getAttribute(ATTR_WIDTH, false); }, "getAttribute(90,false)"},
  };
  for (const auto& [operation, line] : cases) {
    SCOPED_TRACE(line);
    control::setCallLogging(true);
    control::clearCallLog();
    // Taken after the log is cleared, so that both the log and the difference cover just the one
    // operation.
    const std::uint64_t before = control::callCount();
    try {
      operation();
    } catch (const PersistError&) {
      // A failing operation is logged as well.
    }
    // Exactly one line: whatever an operation does inside to reach its result must not be logged
    // as further calls.
    EXPECT_EQ(control::callLog(), std::vector<std::string>{line});
    EXPECT_EQ(control::callCount() - before, 1u);
  }
}

// A reader that follows the log takes the lines from its cursor on; a cursor
// at or past the end takes none.
TEST_F(PersistModelTest, TheCallLogIsReadFromACursor) {
  control::setCallLogging(true);
  // The log then holds three lines: getRoot, hasAttribute(76), getRoot. Cursor 1 skips the first,
  // 3 is the end and 7 lies beyond it.
  control::clearCallLog();
  Resource::getRoot();
  mSettings.hasAttribute(ATTR_ID);
  Resource::getRoot();
  EXPECT_EQ(control::callLogFrom(0), control::callLog());
  EXPECT_EQ(control::callLogFrom(1), (std::vector<std::string>{"hasAttribute(76)", "getRoot"}));
  EXPECT_TRUE(control::callLogFrom(3).empty());
  EXPECT_TRUE(control::callLogFrom(7).empty());
}

TEST_F(PersistModelTest, CallsAreCountedButNotLoggedWhenLoggingIsOff) {
  const std::uint64_t before = control::callCount();
  mSettings.hasAttribute(ATTR_ID);
  Resource::getRoot();
  EXPECT_EQ(control::callCount() - before, 2u);
  // Logging was not turned on in this test, so the two calls counted above leave no lines.
  EXPECT_TRUE(control::callLog().empty());
}

TEST_F(PersistModelTest, InjectedFaultRaisesAtThatCallOnlyAndBeforeItActs) {
  control::setCallLogging(true);
  // Counting starts here: hasAttribute is call 1 and passes, setAttribute is call 2 and raises.
  control::failAtCall(2);
  mSettings.hasAttribute(ATTR_ID);
  try {
    mSettings.setAttribute(ATTR_SET_SHIFTING_OFFSET, RemAttributeValue::stored(0, 9, "9"), false);
    ADD_FAILURE() << "no fault";
  } catch (const PersistError& error) {
    // The message names the call in the same form as the log does.
    EXPECT_STREQ(error.what(), "persistence fault injected at setAttribute(974,9,false)");
  }
  // Still 5, so the call raised before it wrote.
  EXPECT_EQ(control::readAttribute(mSettings, ATTR_SET_SHIFTING_OFFSET), control::integerValue(5));
  // The same call now goes through: the fault is used up once it has been raised.
  mSettings.setAttribute(ATTR_SET_SHIFTING_OFFSET, RemAttributeValue::stored(0, 9, "9"), false);
  EXPECT_EQ(control::readAttribute(mSettings, ATTR_SET_SHIFTING_OFFSET), control::integerValue(9));

  control::failAtCall(1);
  // Zero takes back the fault armed just before; otherwise the next call would raise.
  control::failAtCall(0);
  EXPECT_NO_THROW(Resource::getRoot());
}

TEST_F(PersistModelTest, UnregisteringRemovesTheLastRegisteredClient) {
  Resource::RegisterPersistClient("RemLin");
  Resource::RegisterPersistClient("Other");
  // The client registered last goes first, so RemLin is the one that stays.
  Resource::UnregisterPersistClient();
  EXPECT_EQ(control::registeredClients(), std::vector<std::string>{"RemLin"});
  Resource::UnregisterPersistClient();
  // Nothing is registered any more, and the surplus call is accepted without an error.
  Resource::UnregisterPersistClient();
  EXPECT_TRUE(control::registeredClients().empty());
}

TEST_F(PersistModelTest, ResetEmptiesTheModelAndTheCallState) {
  Resource::RegisterPersistClient("RemLin");
  control::setCallLogging(true);
  // Only one call is made before the reset, so this fault is still armed when the reset comes and
  // has to be cleared by it.
  control::failAtCall(5);
  mSettings.hasAttribute(ATTR_ID);
  control::resetModel();
  EXPECT_EQ(control::callCount(), 0u);
  EXPECT_TRUE(control::callLog().empty());
  EXPECT_TRUE(control::registeredClients().empty());
  // Six rounds of two calls go well past the fifth, so a fault that outlived the reset would be
  // raised here.
  for (int call = 0; call < 6; ++call) {
    EXPECT_FALSE(Resource::getRoot().hasResource(kPrintEngine));
  }
  // The calls in the loop left no lines, which shows that the reset also switched logging off.
  EXPECT_TRUE(control::callLog().empty());
  // An emptied model still has its root, of type 1.
  EXPECT_EQ(Resource::getRoot().getType(), kRoot);
}

}  // namespace
}  // namespace vm::test
