// The module object's engine-information access: the process item and the paper
// output paths, and names refused before any look-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ModuleTest.h"
#include "SharedNames.h"
#include "persist_control/ModelControl.h"
#include "remlin.h"
#include "vosk_morvek/FatalError.h"

namespace vm::test {
namespace {

using zel::ctlrsvc::persistlib::Resource;
using zel::dvcprx::vosk_morvek::FatalError;
using zel::dvcprx::vosk_morvek::RemLin;

// Ends inside an open bracket: the item name is appended next, and kFirstValue begins with the
// bracket that closes it. With "engine_speed" the path ends in
// "[@ATTR_ID_STRING=engine_speed]/RES_LIST_VALUES/RES_VALUE[@ATTR_ID=0]".
const std::string kProcessItems =
    "/RES_MODULAR_RESOURCE_MODEL/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=printer]"
    "/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=process]"
    "/RES_LIST_ENGINE_INFORMATION_ITEMS/RES_ENGINE_INFORMATION_ITEM[@ATTR_ID_STRING=";
// Also ends inside an open bracket, but for the output identifier; the closing bracket and
// kItemStep must follow before the item name.
const std::string kPaperOutputs =
    "/RES_MODULAR_RESOURCE_MODEL/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=printer]"
    "/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=paperOutput]"
    "/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=";
const std::string kItemStep =
    "/RES_LIST_ENGINE_INFORMATION_ITEMS/RES_ENGINE_INFORMATION_ITEM[@ATTR_ID_STRING=";
const std::string kFirstValue = "]/RES_LIST_VALUES/RES_VALUE[@ATTR_ID=0]";

// Gives a lookup the form in which it appears in the call log.
std::string lookupOf(const std::string& path) { return "getResourceByPath(" + path + ")"; }

class RemLinEngineInformationTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    loadModel("engine_information.json");
    // Switched on after the model is loaded, so the log begins with the calls made by the test.
    persist::setCallLogging(true);
  }

  // The value the model holds at that first-value path.
  static int storedAt(const std::string& path) {
    // Reads the model directly, without the module's getters, so a write is confirmed
    // independently. It makes a lookup itself, which is why the tests switch call logging off
    // before using it.
    bool found = false;
    const Resource value = Resource::getResourceByPath(path, found);
    EXPECT_TRUE(found) << path;
    return persist::readAttribute(value, ATTR_VALUE).value().intValue;
  }
};

TEST_F(RemLinEngineInformationTest, ProcessItemIsWrittenAndReadThroughItsFirstValue) {
  const std::string path = kProcessItems + "engine_speed" + kFirstValue;

  mModule->setEngineInformationValue(L"engine_speed", -5);
  const int read = mModule->getEngineInformationValue(L"engine_speed");

  EXPECT_EQ(read, -5);
  // The read repeats the lookup after the write, so the module does not reuse the resource it
  // found before.
  EXPECT_EQ(persist::callLog(),
            (std::vector<std::string>{lookupOf(path), "setAttribute(136,-5,false)", lookupOf(path),
                                      "getAttribute(136,false)"}));
  persist::setCallLogging(false);
  EXPECT_EQ(storedAt(path), -5);
  // A neighbouring value of the same item keeps its 55, which shows that the write went to the
  // value with ID 0 alone.
  EXPECT_EQ(storedAt(kProcessItems + "engine_speed]/RES_LIST_VALUES/RES_VALUE[@ATTR_ID=5]"), 55);
  // The single constructor trace comes from wrapping -5 for the write; the read adds none.
  EXPECT_EQ(messagesOf(dus::RecordKind::Trace, 3),
            std::vector<std::string>{" Constructor(int) -5"});
}

TEST_F(RemLinEngineInformationTest, PaperOutputPathNamesTheOutputFirstAndTheItemSecond) {
  const std::string path =
      kPaperOutputs + "stacker2]" + kItemStep + "sheets_delivered" + kFirstValue;

  mModule->setPaperOutputEngineInformationValue(L"stacker2", L"sheets_delivered", 201);
  const int read = mModule->getPaperOutputEngineInformationValue(L"stacker2", L"sheets_delivered");

  EXPECT_EQ(read, 201);
  EXPECT_EQ(persist::callLog(),
            (std::vector<std::string>{lookupOf(path), "setAttribute(136,201,false)", lookupOf(path),
                                      "getAttribute(136,false)"}));
  // The same item name exists under another output and under the process resource. Their 100 and 7
  // show that the 201 reached stacker2 and neither of these.
  EXPECT_EQ(mModule->getPaperOutputEngineInformationValue(L"stacker1", L"sheets_delivered"), 100);
  EXPECT_EQ(mModule->getEngineInformationValue(L"sheets_delivered"), 7);
}

// A write builds the value it stores before it looks the item up: when that
// first call of the persistence fails, the value's construction is already traced.
TEST_F(RemLinEngineInformationTest, AWriteBuildsItsValueBeforeTheLookUp) {
  struct Case {
    const char* operation;
    void (*write)(RemLin& module);
  };
  const Case cases[] = {
      {"setEngineInformationValue",
       [](RemLin& m) { m.setEngineInformationValue(L"engine_speed", 5); }},
      {"setPaperOutputEngineInformationValue",
       [](RemLin& m) {
         m.setPaperOutputEngineInformationValue(L"stacker2", L"sheets_delivered", 5);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    dus::clearRecords();
    persist::failAtCall(1);

    EXPECT_THROW(c.write(*mModule), zel::ctlrsvc::persistlib::PersistError);

    persist::failAtCall(0);
    EXPECT_EQ(messagesOf(dus::RecordKind::Trace, 3),
              std::vector<std::string>{" Constructor(int) 5"});
  }
}

struct NarrowingCase {
  const char* label;
  std::wstring name;
  // The bytes expected in the path after narrowing.
  std::string inPath;
};

void PrintTo(const NarrowingCase& testCase, std::ostream* out) { *out << testCase.label; }

class RemLinNarrowingTest : public RemLinEngineInformationTest,
                            public ::testing::WithParamInterface<NarrowingCase> {};

TEST_P(RemLinNarrowingTest, EachWideCharacterKeepsItsLowByteAndTheLookupIsMade) {
  const std::string processPath = kProcessItems + GetParam().inPath + kFirstValue;
  const std::string outputPath =
      kPaperOutputs + GetParam().inPath + "]" + kItemStep + GetParam().inPath + kFirstValue;

  try {
    mModule->getEngineInformationValue(GetParam().name);
  } catch (const zel::ctlrsvc::persistlib::PersistError&) {
    // Names without an item in the model: only the lookup matters here.
  }
  try {
    mModule->getPaperOutputEngineInformationValue(GetParam().name, GetParam().name);
  } catch (const zel::ctlrsvc::persistlib::PersistError&) {
  }

  const auto log = persist::callLog();
  // Each of the two calls makes a lookup, even when it then fails, so fewer than two entries would
  // mean that one gave up early.
  ASSERT_GE(log.size(), 2U);
  EXPECT_EQ(log.front(), lookupOf(processPath));
  // Searched for anywhere in the log, because a successful first call puts an attribute read
  // between the two lookups.
  EXPECT_NE(std::find(log.begin(), log.end(), lookupOf(outputPath)), log.end());
  EXPECT_TRUE(recordsOf(dus::RecordKind::Fatal).empty());
}

// U+00E9 becomes the byte E9. U+0130 loses its high byte and becomes 30, the character "0", so
// "speed" with that letter is looked up as "speed0". An empty name is not refused and leads to a
// lookup as well.
INSTANTIATE_TEST_SUITE_P(
    Names, RemLinNarrowingTest,
    ::testing::Values(NarrowingCase{"LatinSmallEWithAcute", L"caf\u00e9", "caf\xe9"},
                      NarrowingCase{"AboveLatin1KeepsTheLowByte", L"speed\u0130", "speed0"},
                      NarrowingCase{"Empty", L"", ""}),
    [](const ::testing::TestParamInfo<NarrowingCase>& param) { return param.param.label; });

TEST_F(RemLinEngineInformationTest, NarrowedNameFindsItsItem) {
  EXPECT_EQ(mModule->getEngineInformationValue(L"speed\u0130"), 30);
}

// The four operations, each given a name (and an output identifier) to refuse.
struct Operation {
  // Must be the exact method name: expectRefused builds the expected function name from it and
  // recognises the paper output operations by the text "PaperOutput".
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing; those
  // without an output ignore outputId.
  void (*call)(RemLin& module, const std::wstring& outputId, const std::wstring& item);
};

const Operation kOperations[] = {
    {"setEngineInformationValue",
     [](RemLin& m, const std::wstring&, const std::wstring& item) {
       m.setEngineInformationValue(item, 1);
     }},
    {"getEngineInformationValue",
     [](RemLin& m, const std::wstring&, const std::wstring& item) {
       m.getEngineInformationValue(item);
     }},
    {"setPaperOutputEngineInformationValue",
     [](RemLin& m, const std::wstring& output, const std::wstring& item) {
       m.setPaperOutputEngineInformationValue(output, item, 1);
     }},
    {"getPaperOutputEngineInformationValue",
     [](RemLin& m, const std::wstring& output, const std::wstring& item) {
       m.getPaperOutputEngineInformationValue(output, item);
     }},
};

struct RefusedCase {
  const char* label;
  std::wstring text;
};

void PrintTo(const RefusedCase& testCase, std::ostream* out) { *out << testCase.label; }

class RemLinRefusedNameTest : public RemLinEngineInformationTest,
                              public ::testing::WithParamInterface<RefusedCase> {
 protected:
  void expectRefused(const std::wstring& outputId, const std::wstring& item,
                     const std::string& message, bool paperOutputOnly) {
    for (const Operation& operation : kOperations) {
      const bool paperOutput = std::string(operation.name).find("PaperOutput") != std::string::npos;
      if (paperOutputOnly && !paperOutput) {
        continue;
      }
      SCOPED_TRACE(operation.name);
      dus::clearRecords();
      persist::clearCallLog();

      EXPECT_THROW(operation.call(*mModule, outputId, item), FatalError);

      const auto fatals = recordsOf(dus::RecordKind::Fatal);
      ASSERT_EQ(fatals.size(), 1U);
      EXPECT_EQ(fatals[0].function,
                std::string("zel::dvcprx::vosk_morvek::RemLin::") + operation.name);
      EXPECT_EQ(fatals[0].message, message);
      EXPECT_EQ(fatals[0].component, kComponent);
      EXPECT_TRUE(persist::callLog().empty());
      EXPECT_TRUE(messagesOf(dus::RecordKind::Trace, 3).empty());
    }
  }
};

constexpr const char* kItemRefusal =
    "Refused engine information item name: it holds a path delimiter or a control character";
constexpr const char* kOutputRefusal =
    "Refused paper output identifier: it holds a path delimiter or a control character";

TEST_P(RemLinRefusedNameTest, ItemNameIsRefusedBeforeAnyLookup) {
  // The output identifier is a good one here, so the refusal can come only from the item name.
  expectRefused(L"stacker1", GetParam().text, kItemRefusal, false);
}

TEST_P(RemLinRefusedNameTest, OutputIdentifierIsRefusedBeforeAnyLookup) {
  expectRefused(GetParam().text, L"sheets_delivered", kOutputRefusal, true);
}

// The check has to look at the narrowed bytes: U+015D ends in 5D, a closing bracket, U+012F in 2F,
// a slash, and U+0100 in 00. The text with a NUL is given its length of 3, because construction
// from the bare literal would stop after "a". The last case closes the bracket itself and goes on
// to the value with ID 5.
INSTANTIATE_TEST_SUITE_P(
    Texts, RemLinRefusedNameTest,
    ::testing::Values(RefusedCase{"ClosingBracket", L"a]b"}, RefusedCase{"OpeningBracket", L"a[b"},
                      RefusedCase{"Slash", L"a/b"}, RefusedCase{"At", L"a@b"},
                      RefusedCase{"Equals", L"a=b"}, RefusedCase{"Nul", std::wstring(L"a\0b", 3)},
                      RefusedCase{"Newline", L"a\nb"}, RefusedCase{"Delete", L"a\x7f"},
                      RefusedCase{"LowByteIsClosingBracket", L"a\u015d"},
                      RefusedCase{"LowByteIsSlash", L"a\u012f"},
                      RefusedCase{"LowByteIsNul", L"a\u0100"},
                      RefusedCase{"RedirectsToAnotherValue",
                                  L"engine_speed]/RES_LIST_VALUES/RES_VALUE[@ATTR_ID=5"}),
    [](const ::testing::TestParamInfo<RefusedCase>& param) { return param.param.label; });

TEST_F(RemLinEngineInformationTest, RefusedNameLeavesEveryValueAsItWas) {
  EXPECT_THROW(mModule->setEngineInformationValue(
                   L"engine_speed]/RES_LIST_VALUES/RES_VALUE[@ATTR_ID=5", 999),
               FatalError);

  persist::setCallLogging(false);
  // The name points at this value, so 999 would show up here if the text were used in the path
  // unchecked; the second check covers the item's first value.
  EXPECT_EQ(storedAt(kProcessItems + "engine_speed]/RES_LIST_VALUES/RES_VALUE[@ATTR_ID=5]"), 55);
  EXPECT_EQ(storedAt(kProcessItems + "engine_speed" + kFirstValue), 80);
}

}  // namespace
}  // namespace vm::test
