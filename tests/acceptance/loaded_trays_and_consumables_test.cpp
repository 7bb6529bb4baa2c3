#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ModuleLoader.h"
#include "StandIns.h"
#include "connector_control/ConnectorControl.h"
#include "kesh2_control/FrameworkControl.h"
#include "persist_control/ModelControl.h"
#include "vosk_morvek/IRemAccess.h"

namespace vm::test {
namespace {

namespace connector = zel::dvcprx::vosk_morvek::control;
using namespace zel::dvcprx::vosk_morvek;
using namespace zel::iface::tepi;

// The connector's view: the library loaded by file name and started, the
// access received at registration.
class LoadedTraysAndConsumablesTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    zel::ctlrsvc::persistlib::control::loadModelFile(fixturePath("trays_and_consumables.json"));
    mLibrary = std::make_unique<host::ModuleLibrary>(host::besideExecutable(VM_MODULE_FILE_NAME));
    kesh2::IModule* module = mLibrary->getModule("VOSK_REMACCESS Module");
    ASSERT_NE(module, nullptr);
    for (const auto& step : kesh2::control::startupSteps()) {
      kesh2::control::runStep(*module, step);
    }
    ASSERT_NE(connector::remAccess(), nullptr);
  }

  void TearDown() override {
    connector::reset();  // the access points into the library
    mLibrary.reset();
    StandInTest::TearDown();
  }

  std::unique_ptr<host::ModuleLibrary> mLibrary;
};

TEST_F(LoadedTraysAndConsumablesTest, ConnectorWritesATrayAndReadsItBack) {
  IRemAccess& access = *connector::remAccess();
  TrayInfo tray = access.getTrays().at(1);
  MediaInfo media = tray.getMedia();
  media.setName("Recycled");
  media.setTab(true);
  tray.setMedia(media);
  tray.setSliderMaxX(3100);

  access.setTray(1, tray);

  const TrayInfo readBack = access.getTrays().at(1);
  EXPECT_EQ(readBack.getMedia().getName(), "Recycled");
  EXPECT_TRUE(readBack.getMedia().getTab());
  EXPECT_EQ(readBack.getSliderMaxX(), 3100);
}

TEST_F(LoadedTraysAndConsumablesTest, ConvertersAreReadyOnceTheLibraryIsLoaded) {
  IRemAccess& access = *connector::remAccess();

  access.setReplacementLevel(CONSUMABLE_TONER_YELLOW, TONER_LEVEL_EMPTY);
  access.setDeathMensSwitchState(DEATH_MENS_SWITCH_INACTIVE);

  EXPECT_EQ(access.getReplacementLevel(CONSUMABLE_TONER_YELLOW), TONER_LEVEL_EMPTY);
  EXPECT_EQ(access.getDeathMensSwitchState(), DEATH_MENS_SWITCH_INACTIVE);
  EXPECT_EQ(access.getKoltraDieConfiguration(), KOLTRA_DIE_CONFIGURATION_CREASE);
}

}  // namespace
}  // namespace vm::test
