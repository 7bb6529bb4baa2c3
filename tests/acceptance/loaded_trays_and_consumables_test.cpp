// Trays and consumables through the shipped module library, loaded and started
// as the framework does it and called through the connector's access.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "LoadedModule.h"
#include "SharedNames.h"
#include "StandIns.h"
#include "connector_control/ConnectorControl.h"
#include "kesh2_control/FrameworkControl.h"
#include "persist_control/ModelControl.h"
#include "vosk_morvek/IRemAccess.h"

namespace vm::test {
namespace {

using namespace zel::dvcprx::vosk_morvek;
using namespace zel::iface::tepi;

// The connector's view: the library loaded by file name and started, the
// access received at registration.
class LoadedTraysAndConsumablesTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    // The model is filled before the module starts, so startup already finds the fixture's
    // resources.
    zel::ctlrsvc::persistlib::control::loadModelFile(fixturePath("trays_and_consumables.json"));
    mLoaded.emplace();
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use the access
    // without a check.
    ASSERT_NE(mLoaded->module(), nullptr);
    mLoaded->startUp();
    ASSERT_NE(connector::remAccess(), nullptr);
  }

  void TearDown() override {
    mLoaded.reset();
    StandInTest::TearDown();
  }

  std::optional<LoadedModule> mLoaded;
};

TEST_F(LoadedTraysAndConsumablesTest, ConnectorWritesATrayAndReadsItBack) {
  IRemAccess& access = *connector::remAccess();
  // Starts from the tray as read because setTray writes all its fields, not just the changed ones;
  // at() throws if tray 1 is missing.
  TrayInfo tray = access.getTrays().at(1);
  MediaInfo media = tray.getMedia();
  media.setName("Recycled");
  // The tab has no attribute of its own: it travels inside the media type code, as 15 or, with an
  // insert, 16.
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
  // Nothing in this test sets this value, so it shows the reading converter alone.
  EXPECT_EQ(access.getKoltraDieConfiguration(), KOLTRA_DIE_CONFIGURATION_CREASE);
}

}  // namespace
}  // namespace vm::test
