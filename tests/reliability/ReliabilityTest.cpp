// The reliability fixture: its set-up, model dumps and lock check, and the
// table of connector calls that reach the persistence client.
#include "ReliabilityTest.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include "SharedNames.h"
#include "Sync.h"

#include "activeobject_control/ActiveObjectControl.h"
#include "persist_control/ModelControl.h"
#include "tepi/TrayInfo.h"

namespace vm::test {
namespace {

using zel::dvcprx::vosk_morvek::IRemAccess;
using namespace zel::iface::tepi;

// Supplies the fault-injection tests with two tables of named connector calls and with the fixture
// they run on. Each table entry wraps one IRemAccess operation and its fixed arguments, so a test
// can repeat the same call against a freshly loaded model. The fixture loads that model before it
// registers the module, and offers model dumps and a lock check to judge what a call left behind.
TrayInfo loadedTray() {
  MediaInfo media;
  media.setName("Heavy");
  media.setMediaColor("grey");
  media.setDescription("card");
  media.setWeight(300);
  media.setWidth(2100);
  media.setLength(2970);
  media.setInsertType(INSERT_TYPE_INSERT);
  media.setTab(true);
  TrayInfo tray;
  tray.setAssignState(static_cast<AssignState>(0));
  tray.setMedia(media);
  tray.setSliderMinX(1100);
  tray.setSliderMaxX(3100);
  tray.setDirection(static_cast<FeedDirection>(1));
  tray.setLiftState(static_cast<TrayLiftState>(4));
  tray.setDrawerState(static_cast<TrayDrawerState>(2));
  tray.setInUse(true);
  return tray;
}

// A constant moment, so that repeated runs write the same text and their model dumps can be
// compared.
const boost::posix_time::ptime kCalibration(boost::gregorian::date(2019, 1, 31),
                                            boost::posix_time::time_duration(10, 15, 0));

}  // namespace

// The lambdas capture nothing and get the connector as an argument, so the list can be built
// before a module or model exists. One entry, the gradation date write, fills observe; in the
// others it stays empty, and calling an empty std::function throws, so a caller must test it
// first.
std::vector<ConnectorCall> persistenceCalls() {
  return {
      {"setEngineInformationValue",
       [](IRemAccess& a) { a.setEngineInformationValue(L"engine_speed", 61); }},
      {"getEngineInformationValue",
       [](IRemAccess& a) { a.getEngineInformationValue(L"engine_speed"); }},
      {"setPaperOutputEngineInformationValue",
       [](IRemAccess& a) {
         a.setPaperOutputEngineInformationValue(L"stacker1", L"sheets_delivered", 12);
       }},
      {"getPaperOutputEngineInformationValue",
       [](IRemAccess& a) {
         a.getPaperOutputEngineInformationValue(L"stacker2", L"sheets_delivered");
       }},
      {"getEngineLoggingEnabled", [](IRemAccess& a) { a.getEngineLoggingEnabled(); }},
      {"getDFDErrorLocation", [](IRemAccess& a) { a.getDFDErrorLocation(); }},
      {"getEnvelopeKitInstalled", [](IRemAccess& a) { a.getEnvelopeKitInstalled(); }},
      {"getAutoFirmwareUpgradeBundleName",
       [](IRemAccess& a) { a.getAutoFirmwareUpgradeBundleName(); }},
      {"getEngineSettingsItemIds", [](IRemAccess& a) { a.getEngineSettingsItemIds(); }},
      {"setMaxFillHeight", [](IRemAccess& a) { a.setMaxFillHeight(512); }},
      {"getMaxFillHeight", [](IRemAccess& a) { a.getMaxFillHeight(); }},
      {"setMinFillLevelPercentage", [](IRemAccess& a) { a.setMinFillLevelPercentage(15); }},
      {"getMinFillLevelPercentage", [](IRemAccess& a) { a.getMinFillLevelPercentage(); }},
      {"getShiftingOffset", [](IRemAccess& a) { a.getShiftingOffset(); }},
      {"setDateTimeLastShadingCorrection",
       [](IRemAccess& a) { a.setDateTimeLastShadingCorrection(kCalibration); }},
      {"getDateTimeLastShadingCorrection",
       [](IRemAccess& a) { a.getDateTimeLastShadingCorrection(); }},
      // The model holds no gradation date: the first write adds the attribute, then sets it.
      {"setDateTimeLastAutoGradationAdjustment",
       [](IRemAccess& a) { a.setDateTimeLastAutoGradationAdjustment(kCalibration); },
       [](IRemAccess& a) {
         // Reads through the getter and not from the model, so an attribute that was added but not
         // yet set is judged by what a reader gets.
         return boost::posix_time::to_iso_string(a.getDateTimeLastAutoGradationAdjustment());
       }},
      {"getDateTimeLastAutoGradationAdjustment",
       [](IRemAccess& a) { a.getDateTimeLastAutoGradationAdjustment(); }},
      {"getTrays", [](IRemAccess& a) { a.getTrays(); }},
      {"setTray", [](IRemAccess& a) { a.setTray(1, loadedTray()); }},
      {"getReplacementLevel",
       [](IRemAccess& a) { a.getReplacementLevel(CONSUMABLE_TONER_YELLOW); }},
      {"setReplacementLevel",
       [](IRemAccess& a) {
         a.setReplacementLevel(CONSUMABLE_TONER_BLACK,
                               zel::dvcprx::vosk_morvek::TONER_LEVEL_NEAR_EMPTY);
       }},
      {"getDeathMensSwitchState", [](IRemAccess& a) { a.getDeathMensSwitchState(); }},
      {"setDeathMensSwitchState",
       [](IRemAccess& a) {
         a.setDeathMensSwitchState(zel::dvcprx::vosk_morvek::DEATH_MENS_SWITCH_INACTIVE);
       }},
      {"getHighVolumeModeEnabled", [](IRemAccess& a) { a.getHighVolumeModeEnabled(); }},
      {"getLongSheetsSupported", [](IRemAccess& a) { a.getLongSheetsSupported(); }},
      {"setLongSheetsSupported", [](IRemAccess& a) { a.setLongSheetsSupported(false); }},
      {"getKoltraDieConfiguration", [](IRemAccess& a) { a.getKoltraDieConfiguration(); }},
  };
}

// Without a sink these operations end in a fatal error, so the caller installs one first. The
// arguments -7 and true differ from the model's 4 and off, which makes each of the two writes a
// real change.
std::vector<ConnectorCall> dynamicSettingsCalls() {
  return {
      {"sendAllDynamicDeviceSettings", [](IRemAccess& a) { a.sendAllDynamicDeviceSettings(); }},
      {"disableEngineScannerSettings", [](IRemAccess& a) { a.disableEngineScannerSettings(); }},
      {"setShiftingOffset", [](IRemAccess& a) { a.setShiftingOffset(-7); }},
      {"setHighVolumeModeEnabled", [](IRemAccess& a) { a.setHighVolumeModeEnabled(true); }},
  };
}

// The base goes first, since mModule is used right after it. The model is loaded before
// registration so that the module registers against the reliability model.
void ReliabilityTest::SetUp() {
  ModuleInScratchDirectoryTest::SetUp();
  loadModel();
  mModule->registerModule();
}

void ReliabilityTest::TearDown() {
  // Takes the sink off while the module still exists. An empty sink is accepted, so this also
  // suits tests that never installed one.
  mModule->setDFDSettingsSink(nullptr);
  ModuleInScratchDirectoryTest::TearDown();
}

// The qualified name is needed: this function hides the base's loadModel, and an unqualified call
// with a file name would not compile.
void ReliabilityTest::loadModel() { ModuleTest::loadModel("reliability_model.json"); }

std::string ReliabilityTest::modelDump() { return persist::dumpModelJson(); }

void ReliabilityTest::expectLockFree() {
  // A failed ASSERT leaves this function but not the calling test; it skips the second check,
  // which would otherwise wait for a lock known to be held.
  ASSERT_FALSE(zel::iface::ao::control::isHeldByAnyThread(kActiveObjectName));
  // Bounded: a lock left held fails the test instead of hanging it.
  Background other([this] { mModule->isUpgradingPolicyManual(); });
  other.join("the check that the active-object lock is free");
}

}  // namespace vm::test
