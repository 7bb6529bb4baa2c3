// The engine settings: getters and setters on their resources, dates stored as ISO
// text, the OEM error location, and the engine sent a value before the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ModuleTest.h"
#include "Resources.h"
#include "SharedNames.h"
#include "connector_control/ConnectorControl.h"
#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"
#include "remlin.h"
#include "vosk_morvek/FatalError.h"

namespace vm::test {
namespace {

using boost::posix_time::ptime;
using dml::dus::control::RecordKind;
using zel::ctlrsvc::persistlib::PersistError;
using zel::ctlrsvc::persistlib::Resource;
using zel::dvcprx::vosk_morvek::FatalError;
using zel::dvcprx::vosk_morvek::IDynamicDeviceSettingsSink;
using zel::dvcprx::vosk_morvek::IRemAccess;

// Operation names are appended to this prefix to form the full function name that the trace and
// fatal records are compared with, for example
// "zel::dvcprx::vosk_morvek::RemLin::getDFDErrorLocation".
constexpr const char* kFunctionPrefix = "zel::dvcprx::vosk_morvek::RemLin::";

// Keeps the messages in record order, because the date tests compare whole vectors such as
// {"Adding attribute", "Setting attribute"}. Other levels are dropped here; the level-3
// constructor traces are checked apart, through messagesOf.
std::vector<std::string> level2TracesOf(const std::string& operation) {
  std::vector<std::string> messages;
  for (const auto& record : recordsOf(RecordKind::Trace, std::string("::") + operation)) {
    if (record.level == 2) {
      messages.push_back(record.message);
    }
  }
  return messages;
}

// The day is fixed, so stored texts start with "20190131T" and only the time part varies: hours(8)
// is stored as "20190131T080000".
ptime jan31At(const boost::posix_time::time_duration& time) {
  return ptime(boost::gregorian::date(2019, 1, 31), time);
}

// The module registered, the model loaded from a fixture, the operations
// called through the access the connector received.
class EngineSettingsTest : public ModuleTest {
 protected:
  // The order matters: mModule comes from the base class, so the base set-up runs first, and
  // remAccess() has an access to hand out only once the module is registered.
  void SetUp() override {
    ModuleTest::SetUp();
    mModule->registerModule();
    load("engine_settings.json");
  }

  // Clears the records after loading, so that a test sees only the traces of its own calls. Tests
  // also call this halfway through to go on with another fixture.
  void load(const std::string& fixture) {
    loadModel(fixture);
    dml::dus::control::clearRecords();
  }

  // Dereferences the connector's pointer without a check, so it may be called only after SetUp has
  // registered the module.
  IRemAccess& remAccess() { return *connector::remAccess(); }
};

// ---------------------------------------------------------------- plain getters and setters

enum class Place { EngineSettings, FillLevel };

// Looks the resource up anew on each call; the getter and setter test uses this to read a written
// value back through a fresh Resource.
Resource resourceAt(Place place) {
  return place == Place::EngineSettings ? engineSettings() : fillLevel();
}

// One row of the getter and setter test: `held` is put into the model, `get` must return it, then
// `set` runs, and `written` must show both in the model and through `get`.
struct PlainCase {
  const char* operation;
  RemAttributeIDEnum id;
  Place place;
  // Put into the model by the test itself before the getter runs, so the expectation does not
  // depend on what the fixture holds.
  persist::StoredValue held;
  // The getter's result, held as the attribute's kind holds it.
  std::function<persist::StoredValue(IRemAccess&)> get;
  // Writes `written`; none for a read-only attribute.
  std::function<void(IRemAccess&)> set;
  // Differs from `held` in the rows that have a setter (420 becomes 385, 15 becomes 0, true
  // becomes false), so a setter that did nothing would fail. Rows without a setter leave it empty,
  // and it is not compared there.
  persist::StoredValue written;
};

std::vector<PlainCase> plainCases() {
  using persist::booleanValue;
  using persist::integerValue;
  using persist::textValue;
  // The shifting offset and the high volume mode have no setter in their rows although IRemAccess
  // offers one: those setters throw without a settings sink, and sendBeforeStoreCases() covers
  // them.
  return {
      {"getEngineLoggingEnabled",
       ATTR_ENGINE_LOGGING_ENABLED,
       Place::EngineSettings,
       booleanValue(true),
       [](IRemAccess& a) { return booleanValue(a.getEngineLoggingEnabled()); },
       nullptr,
       {}},
      {"getEnvelopeKitInstalled",
       ATTR_QUARLINE_ENVELOPEKIT_INSTALLED,
       Place::EngineSettings,
       booleanValue(true),
       [](IRemAccess& a) { return booleanValue(a.getEnvelopeKitInstalled()); },
       nullptr,
       {}},
      {"getAutoFirmwareUpgradeBundleName",
       ATTR_AUTO_FW_UPGRADE_BUNDLE_NAME,
       Place::EngineSettings,
       textValue("morvek_fw_7.2"),
       [](IRemAccess& a) { return textValue(a.getAutoFirmwareUpgradeBundleName()); },
       nullptr,
       {}},
      {"getShiftingOffset",
       ATTR_SET_SHIFTING_OFFSET,
       Place::EngineSettings,
       integerValue(-4),
       [](IRemAccess& a) { return integerValue(a.getShiftingOffset()); },
       nullptr,
       {}},
      {"getHighVolumeModeEnabled",
       ATTR_HIGH_VOLUME_MODE_ENABLED,
       Place::EngineSettings,
       booleanValue(true),
       [](IRemAccess& a) { return booleanValue(a.getHighVolumeModeEnabled()); },
       nullptr,
       {}},
      {"LongSheetsSupported", ATTR_LONG_SHEETS_SUPPORTED, Place::EngineSettings, booleanValue(true),
       [](IRemAccess& a) { return booleanValue(a.getLongSheetsSupported()); },
       [](IRemAccess& a) { a.setLongSheetsSupported(false); }, booleanValue(false)},
      {"MaxFillHeight", ATTR_MAX_FILL_HEIGHT_VALUE, Place::FillLevel, integerValue(420),
       [](IRemAccess& a) { return integerValue(a.getMaxFillHeight()); },
       [](IRemAccess& a) { a.setMaxFillHeight(385); }, integerValue(385)},
      {"MinFillLevelPercentage", ATTR_MIN_FILL_LEVEL_PERCENTAGE, Place::FillLevel, integerValue(15),
       [](IRemAccess& a) { return integerValue(a.getMinFillLevelPercentage()); },
       [](IRemAccess& a) { a.setMinFillLevelPercentage(0); }, integerValue(0)},
  };
}

TEST_F(EngineSettingsTest, PlainGettersReadAndSettersWriteTheirAttributeOnTheirResource) {
  for (const auto& c : plainCases()) {
    SCOPED_TRACE(c.operation);
    Resource resource = resourceAt(c.place);
    persist::putAttribute(resource, c.id, c.held);

    EXPECT_EQ(c.get(remAccess()), c.held);

    // An empty std::function tests as false; calling it would throw std::bad_function_call.
    if (c.set) {
      c.set(remAccess());
      EXPECT_EQ(persist::readAttribute(resourceAt(c.place), c.id), c.written);
      EXPECT_EQ(c.get(remAccess()), c.written);
    }
  }
  // Only the integer setters build a value, and they trace nothing of their own.
  EXPECT_EQ(messagesOf(RecordKind::Trace, 2), std::vector<std::string>{});
  // The records pile up over the whole loop, so this list follows the row order of plainCases():
  // 385 from MaxFillHeight, then 0 from MinFillLevelPercentage. Reordering those rows, or adding
  // an integer setter, changes it.
  EXPECT_EQ(messagesOf(RecordKind::Trace, 3),
            (std::vector<std::string>{" Constructor(int) 385", " Constructor(int) 0"}));
}

TEST_F(EngineSettingsTest, PersistenceErrorInsideAGetterReachesTheCallerWithNoValue) {
  const std::vector<std::function<void(IRemAccess&)>> getters = {
      [](IRemAccess& a) { a.getMaxFillHeight(); },
      [](IRemAccess& a) { a.getEngineLoggingEnabled(); },
      [](IRemAccess& a) { a.getDateTimeLastShadingCorrection(); },
  };
  // The loaded model has no such date, and a getter that finds none stops at "Empty date". Storing
  // one makes the third getter go as far as reading a value.
  remAccess().setDateTimeLastShadingCorrection(jan31At(boost::posix_time::hours(10)));
  for (std::size_t i = 0; i < getters.size(); ++i) {
    SCOPED_TRACE(i);
    // Fail the getter's last persistence call: the attribute read.
    const auto before = persist::callCount();
    // A first run that must succeed, made only to count the persistence calls of one read. If it
    // makes four, the fourth is then made to fail; this relies on the second run making the same
    // calls.
    getters[i](remAccess());
    const auto callsOfOneRead = persist::callCount() - before;
    persist::failAtCall(callsOfOneRead);

    EXPECT_THROW(getters[i](remAccess()), PersistError);
    // Takes the planned failure back before the next getter's counting run, which has to complete.
    persist::failAtCall(0);
  }
}

// ---------------------------------------------------------------- calibration dates

struct DateOperations {
  // The two names select the trace records of each operation and label failures, so they must
  // match the method names exactly.
  const char* setter;
  const char* getter;
  RemAttributeIDEnum id;
  std::function<void(IRemAccess&, ptime)> set;
  std::function<ptime(IRemAccess&)> get;
};

// The date tests loop over these rows, so both dates are held to the same behaviour. Each row has
// its own attribute, which leaves the second date still unwritten when the first has been stored.
std::vector<DateOperations> dateOperations() {
  return {
      {"setDateTimeLastShadingCorrection", "getDateTimeLastShadingCorrection",
       ATTR_DATE_TIME_LAST_SHADING_CORRECTION,
       [](IRemAccess& a, ptime t) { a.setDateTimeLastShadingCorrection(t); },
       [](IRemAccess& a) { return a.getDateTimeLastShadingCorrection(); }},
      {"setDateTimeLastAutoGradationAdjustment", "getDateTimeLastAutoGradationAdjustment",
       ATTR_DATE_TIME_LAST_AUTO_GRADATION_ADJUSTMENT,
       [](IRemAccess& a, ptime t) { a.setDateTimeLastAutoGradationAdjustment(t); },
       [](IRemAccess& a) { return a.getDateTimeLastAutoGradationAdjustment(); }},
  };
}

TEST_F(EngineSettingsTest, DatesAreStoredAsIsoTextAndReadBackEqual) {
  using namespace boost::posix_time;
  // A fraction appears in the text only when it is not zero, and then with six digits: 250 ms
  // becomes ".250000". The special values have texts of their own and must survive the round trip
  // too.
  const struct {
    ptime time;
    std::string text;
  } cases[] = {
      {jan31At(hours(10) + minutes(15)), "20190131T101500"},
      {jan31At(hours(10) + minutes(15) + milliseconds(250)), "20190131T101500.250000"},
      {ptime(not_a_date_time), "not-a-date-time"},
      {ptime(pos_infin), "+infinity"},
      {ptime(neg_infin), "-infinity"},
  };
  for (const auto& operations : dateOperations()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(operations.setter) + " " + c.text);

      operations.set(remAccess(), c.time);

      const auto stored = persist::readAttribute(engineSettings(), operations.id);
      // Ends the test here if the attribute is missing, since the next line dereferences the
      // optional.
      ASSERT_TRUE(stored.has_value());
      EXPECT_EQ(stored->text, c.text);
      // Holds for the special values as well: unlike a floating-point NaN, two not_a_date_time
      // values compare equal in Boost.
      EXPECT_EQ(operations.get(remAccess()), c.time);
    }
  }
}

// The traces tell the two paths apart: the first write adds the attribute and constructs a string
// value, both of which the second write must skip.
TEST_F(EngineSettingsTest, FirstDateWriteAddsTheAttributeAndLaterWritesOnlySetIt) {
  for (const auto& operations : dateOperations()) {
    SCOPED_TRACE(operations.setter);
    dml::dus::control::clearRecords();

    operations.set(remAccess(), jan31At(boost::posix_time::hours(8)));

    EXPECT_EQ(level2TracesOf(operations.setter),
              (std::vector<std::string>{"Adding attribute", "Setting attribute"}));
    EXPECT_EQ(messagesOf(RecordKind::Trace, 3), std::vector<std::string>{"Constructor (string) "});
    const auto added = persist::readAttribute(engineSettings(), operations.id);
    ASSERT_TRUE(added.has_value());
    // The same kind number that the add call carries as its second argument, as in
    // "addAttribute(987,8,false,false)". It is checked again after the second write, which must
    // change the text but not the kind.
    EXPECT_EQ(added->kind, 8);
    EXPECT_EQ(added->text, "20190131T080000");
    dml::dus::control::clearRecords();

    operations.set(remAccess(), jan31At(boost::posix_time::hours(9)));

    EXPECT_EQ(level2TracesOf(operations.setter), std::vector<std::string>{"Setting attribute"});
    EXPECT_EQ(messagesOf(RecordKind::Trace, 3), std::vector<std::string>{});
    const auto set = persist::readAttribute(engineSettings(), operations.id);
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->kind, 8);
    EXPECT_EQ(set->text, "20190131T090000");
  }
}

// Both states give the same result, so only the traces distinguish them: "Found attribute" comes
// first when the attribute exists with empty text. The missing case has to run first, because
// putAttribute ends it.
TEST_F(EngineSettingsTest, MissingOrEmptyDateReadsAsNotADateTime) {
  for (const auto& operations : dateOperations()) {
    SCOPED_TRACE(operations.getter);
    dml::dus::control::clearRecords();

    EXPECT_TRUE(operations.get(remAccess()).is_not_a_date_time());
    EXPECT_EQ(level2TracesOf(operations.getter), std::vector<std::string>{"Empty date"});

    Resource settings = engineSettings();
    persist::putAttribute(settings, operations.id, persist::textValue(""));
    dml::dus::control::clearRecords();

    EXPECT_TRUE(operations.get(remAccess()).is_not_a_date_time());
    EXPECT_EQ(level2TracesOf(operations.getter),
              (std::vector<std::string>{"Found attribute", "Empty date"}));
  }
}

TEST_F(EngineSettingsTest, StoredDateIsFoundAndConverted) {
  for (const auto& operations : dateOperations()) {
    SCOPED_TRACE(operations.getter);
    Resource settings = engineSettings();
    persist::putAttribute(settings, operations.id, persist::textValue("20190131T101500"));
    dml::dus::control::clearRecords();

    EXPECT_EQ(operations.get(remAccess()),
              jan31At(boost::posix_time::hours(10) + boost::posix_time::minutes(15)));
    EXPECT_EQ(level2TracesOf(operations.getter),
              (std::vector<std::string>{"Found attribute", "Converting date"}));
  }
}

TEST_F(EngineSettingsTest, UnreadableDateRaisesTheDateLibraryErrorToTheCaller) {
  for (const auto& operations : dateOperations()) {
    SCOPED_TRACE(operations.getter);
    Resource settings = engineSettings();

    // Month 13 cannot be a date. The expected bad_month itself derives from std::out_of_range, so
    // this check is narrower than the one below.
    persist::putAttribute(settings, operations.id, persist::textValue("20191331T101500"));
    EXPECT_THROW(operations.get(remAccess()), boost::gregorian::bad_month);

    // A date without its time part is not taken as midnight; reading it ends in an exception.
    persist::putAttribute(settings, operations.id, persist::textValue("20190131"));
    EXPECT_THROW(operations.get(remAccess()), std::out_of_range);
  }
}

// ---------------------------------------------------------------- OEM error location

TEST_F(EngineSettingsTest, ConfiguredOemErrorLocationIsReadAndTraced) {
  EXPECT_EQ(remAccess().getDFDErrorLocation(), 3);

  const auto traces = recordsOf(RecordKind::Trace, "::getDFDErrorLocation");
  // Ends the test unless there is exactly one trace, so that indexing traces[0] below is valid.
  ASSERT_EQ(traces.size(), 1U);
  EXPECT_EQ(traces[0].level, 2);
  EXPECT_EQ(traces[0].message, "Configured OEM error location: 3");
  EXPECT_EQ(traces[0].function, std::string(kFunctionPrefix) + "getDFDErrorLocation");
}

TEST_F(EngineSettingsTest, MissingOemErrorLocationGivesMinusOneWithoutATrace) {
  load("engine_settings_bare.json");

  // With no configured location the caller gets -1 rather than an exception, and the absent trace
  // is the second sign that nothing was found.
  EXPECT_EQ(remAccess().getDFDErrorLocation(), -1);

  EXPECT_TRUE(recordsOf(RecordKind::Trace, "::getDFDErrorLocation").empty());
}

// ---------------------------------------------------------------- engine settings items

TEST_F(EngineSettingsTest, EngineSettingsItemIdsAreListedInIterationOrder) {
  EXPECT_EQ(remAccess().getEngineSettingsItemIds(), (std::list<std::string>{"a", "b"}));

  load("engine_settings_bare.json");
  // With the bare fixture the result is an empty list, not an error.
  EXPECT_EQ(remAccess().getEngineSettingsItemIds(), std::list<std::string>{});
}

// ---------------------------------------------------------------- sent before stored

// What reached the sink, with what the model held for the watched attribute at that moment.
struct SeenCall {
  int setting;
  int value;
  // Empty if the attribute did not exist when the sink was called.
  std::optional<persist::StoredValue> modelHeld;
};

// Stands in for the engine and reads the model from inside the send. That shows the order of
// sending and storing, which the final state of the model alone could not.
class ModelReadingSink : public IDynamicDeviceSettingsSink {
 public:
  explicit ModelReadingSink(RemAttributeIDEnum watched) : mWatched(watched) {}

  bool isEngineConnected() const override { return true; }

  bool setDynamicDeviceSetting(int setting, int value) override {
    // Read before the lock is taken, so mMutex is not held during a persistence call; it guards
    // only mCalls.
    auto held = persist::readAttribute(engineSettings(), mWatched);
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.push_back({setting, value, held});
    return true;
  }

  bool setGradationAdjustmentDuringPrinting(int) override { return true; }

  // Returns a copy made under the lock, so the test can go through it even if a late notification
  // adds another call.
  std::vector<SeenCall> calls() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
  }

 private:
  const RemAttributeIDEnum mWatched;
  mutable std::mutex mMutex;
  std::vector<SeenCall> mCalls;
};

// One row for a setter that sends first and stores second: `before` is what the sink must still
// see in the model, `after` what the model holds once the setter has returned.
struct SendBeforeStoreCase {
  const char* operation;
  RemAttributeIDEnum id;
  persist::StoredValue before;
  std::function<void(IRemAccess&)> act;
  // Setting number and value of each expected send, in order. One setter may send several:
  // setShiftingOffset(-3) sends -3 under both 29 and 30, while the boolean true goes out as 1
  // under 54.
  std::vector<std::pair<int, int>> sent;
  persist::StoredValue after;
};

std::vector<SendBeforeStoreCase> sendBeforeStoreCases() {
  return {
      {"setShiftingOffset",
       ATTR_SET_SHIFTING_OFFSET,
       persist::integerValue(5),
       [](IRemAccess& a) { a.setShiftingOffset(-3); },
       {{29, -3}, {30, -3}},
       persist::integerValue(-3)},
      {"setHighVolumeModeEnabled",
       ATTR_HIGH_VOLUME_MODE_ENABLED,
       persist::booleanValue(false),
       [](IRemAccess& a) { a.setHighVolumeModeEnabled(true); },
       {{54, 1}},
       persist::booleanValue(true)},
  };
}

TEST_F(EngineSettingsTest, EngineIsSentTheValueBeforeTheModelHoldsIt) {
  for (const auto& c : sendBeforeStoreCases()) {
    SCOPED_TRACE(c.operation);
    Resource settings = engineSettings();
    persist::putAttribute(settings, c.id, c.before);
    auto sink = std::make_shared<ModelReadingSink>(c.id);
    remAccess().setDynamicDeviceSettingsSink(sink);

    c.act(remAccess());

    EXPECT_EQ(persist::readAttribute(engineSettings(), c.id), c.after);
    // Lets outstanding notifications arrive before the calls are copied.
    persist::waitForNotifications();
    // A notification of the stored value may reach the sink afterwards; the
    // operation's own sends come first and see the old value.
    const auto calls = sink->calls();
    // At least, not exactly, because of those extra calls; the assertion also keeps calls[i]
    // within bounds in the loop.
    ASSERT_GE(calls.size(), c.sent.size());
    for (std::size_t i = 0; i < c.sent.size(); ++i) {
      EXPECT_EQ(std::make_pair(calls[i].setting, calls[i].value), c.sent[i]);
      // Had the setter stored first, the sink would have read c.after here.
      EXPECT_EQ(calls[i].modelHeld, c.before);
    }
    // Detaches this case's sink, so the next case's putAttribute starts without it.
    remAccess().setDynamicDeviceSettingsSink(nullptr);
  }
}

// No sink is set in this test, which is what makes the setters throw. The unchanged attribute at
// the end shows that the refusal comes before anything is stored.
TEST_F(EngineSettingsTest, SendBeforeStoreSettersWithoutDynamicDeviceSettingsAreRefused) {
  for (const auto& c : sendBeforeStoreCases()) {
    SCOPED_TRACE(c.operation);
    Resource settings = engineSettings();
    persist::putAttribute(settings, c.id, c.before);
    // Cleared for each case, so that exactly one fatal record can be expected every time.
    dml::dus::control::clearRecords();

    EXPECT_THROW(c.act(remAccess()), FatalError);

    const auto fatal = recordsOf(RecordKind::Fatal);
    ASSERT_EQ(fatal.size(), 1U);
    EXPECT_EQ(fatal[0].message, "mDynamicDeviceSettings not set");
    EXPECT_EQ(fatal[0].function, std::string(kFunctionPrefix) + c.operation);
    EXPECT_EQ(persist::readAttribute(engineSettings(), c.id), c.before);
  }
}

// ---------------------------------------------------------------- the trailing flag

// The trailing flags of a logged call, "getResource(165,true)": the last
// argument, and for addAttribute the last two.
std::vector<std::string> trailingFlagsOf(const std::string& call) {
  std::vector<std::string> arguments;
  const auto open = call.find('(');
  if (open == std::string::npos) {
    return arguments;
  }
  // Cuts out the text between the parentheses, taking the last character to be the closing one:
  // "getResource(165,true)" has 21 characters with the parenthesis at 11, so 8 characters from 12
  // on give "165,true".
  std::string rest = call.substr(open + 1, call.size() - open - 2);
  // Splits from the right and inserts at the front, which keeps the arguments in order. The first
  // argument stays in `rest` and is never returned, so a call with a single argument has no flag.
  for (std::size_t comma; (comma = rest.rfind(',')) != std::string::npos;) {
    arguments.insert(arguments.begin(), rest.substr(comma + 1));
    rest.erase(comma);
  }
  // rfind with position 0 tests for a prefix. "addAttribute(987,8,false,false)" leaves {"8",
  // "false", "false"} and gives the last two; "setBoolAttribute(916,true,false)" gives only
  // "false", so its value true is not mistaken for a flag.
  const std::ptrdiff_t flagCount = call.rfind("addAttribute(", 0) == 0 ? 2 : 1;
  // Without this check the iterator arithmetic below would step before the beginning of the
  // vector.
  if (static_cast<std::ptrdiff_t>(arguments.size()) < flagCount) {
    return {};
  }
  return std::vector<std::string>(arguments.end() - flagCount, arguments.end());
}

bool passesTrue(const std::string& call) {
  for (const auto& flag : trailingFlagsOf(call)) {
    if (flag == "true") {
      return true;
    }
  }
  return false;
}

std::vector<std::string> callsPassingTrue() {
  std::vector<std::string> calls;
  for (const auto& call : persist::callLog()) {
    if (passesTrue(call)) {
      calls.push_back(call);
    }
  }
  return calls;
}

TEST_F(EngineSettingsTest, ItemListLookupsPassTheFlagTrueAndItsReadsFalse) {
  // Turned on only after SetUp has loaded the model, just before the one operation under test.
  persist::setCallLogging(true);

  remAccess().getEngineSettingsItemIds();

  // The two look-ups down to the list pass true; the id of each of its two
  // items is read with false. How the list is walked is not the point.
  EXPECT_EQ(callsPassingTrue(),
            (std::vector<std::string>{"getResource(165,true)", "getResource(193,true)"}));
  const auto log = persist::callLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "getStdStringAttribute(133,false)"), 2);
}

TEST_F(EngineSettingsTest, EveryOtherOperationPassesTheFlagFalse) {
  // setShiftingOffset and setHighVolumeModeEnabled throw FatalError when no sink is set, which
  // would end the test early.
  remAccess().setDynamicDeviceSettingsSink(
      std::make_shared<ModelReadingSink>(ATTR_SET_SHIFTING_OFFSET));
  persist::setCallLogging(true);

  IRemAccess& a = remAccess();
  a.getEngineLoggingEnabled();
  a.getDFDErrorLocation();
  a.getEnvelopeKitInstalled();
  a.getAutoFirmwareUpgradeBundleName();
  a.setMaxFillHeight(1);
  a.getMaxFillHeight();
  a.setMinFillLevelPercentage(1);
  a.getMinFillLevelPercentage();
  a.getShiftingOffset();
  a.setShiftingOffset(1);
  // The first write of this date, so it takes the path that adds the attribute and puts an
  // addAttribute call into the log.
  a.setDateTimeLastShadingCorrection(jan31At(boost::posix_time::hours(1)));
  a.getDateTimeLastShadingCorrection();
  a.setDateTimeLastAutoGradationAdjustment(jan31At(boost::posix_time::hours(1)));
  a.getDateTimeLastAutoGradationAdjustment();
  a.getHighVolumeModeEnabled();
  a.setHighVolumeModeEnabled(true);
  a.getLongSheetsSupported();
  a.setLongSheetsSupported(true);

  EXPECT_EQ(callsPassingTrue(), std::vector<std::string>{});
  const auto log = persist::callLog();
  // An empty log would also satisfy the check above. Finding one call of each kind of write proves
  // that logging worked, including a boolean write whose value is true while its flag is false.
  for (const char* write : {"setAttribute(974,1,false)", "setBoolAttribute(916,true,false)",
                            "addAttribute(987,8,false,false)"}) {
    EXPECT_NE(std::find(log.begin(), log.end(), write), log.end()) << write;
  }
  remAccess().setDynamicDeviceSettingsSink(nullptr);
}

}  // namespace
}  // namespace vm::test
