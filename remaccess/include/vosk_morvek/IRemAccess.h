#pragma once

#include <boost/date_time/posix_time/ptime.hpp>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "connector/IDFDSettingsSink.h"
#include "connector/IDynamicDeviceSettingsSink.h"
#include "tepi/Consumable.h"
#include "tepi/TrayInfo.h"
#include "zel/iface/IReference.h"

namespace zel::dvcprx::vosk_morvek {

using zel::iface::tepi::Consumable;
using zel::iface::tepi::TrayInfo;

enum TonerLevel : int {
  TONER_LEVEL_NORMAL = 0,
  TONER_LEVEL_LOW = 1,
  TONER_LEVEL_NEAR_EMPTY = 2,
  TONER_LEVEL_EMPTY = 3
};

enum DeathMensSwitchState : int {
  DEATH_MENS_SWITCH_NOT_SUPPORTED = 0,
  DEATH_MENS_SWITCH_INACTIVE = 1,
  DEATH_MENS_SWITCH_ACTIVE = 2
};

enum KoltraDieConfiguration : int {
  KOLTRA_DIE_CONFIGURATION_PUNCH = 0,
  KOLTRA_DIE_CONFIGURATION_CREASE = 1,
  KOLTRA_DIE_CONFIGURATION_PUNCH_OR_CREASE = 2
};

// What the engine connector reads and writes of the controller's resource
// model, and where it hands over the sinks through which settings flow to the
// engine. The connector is built against this declaration: the order of the
// operations is part of the contract.
//
// Any operation may raise: FatalError (vosk_morvek/FatalError.h) when a
// precondition is broken, and whatever the persistence client, the date
// library or the system configuration raise; nothing is caught on the way.
class IRemAccess : public zel::iface::IReference {
 public:
  ~IRemAccess() override = default;

  virtual void setEngineInformationValue(const std::wstring& name, int value) = 0;
  virtual int getEngineInformationValue(const std::wstring& name) = 0;
  virtual void setPaperOutputEngineInformationValue(const std::wstring& outputId,
                                                    const std::wstring& name, int value) = 0;
  virtual int getPaperOutputEngineInformationValue(const std::wstring& outputId,
                                                   const std::wstring& name) = 0;
  virtual bool getEngineLoggingEnabled() = 0;
  virtual void setDynamicDeviceSettingsSink(std::shared_ptr<IDynamicDeviceSettingsSink> sink) = 0;
  virtual void sendAllDynamicDeviceSettings() = 0;
  virtual void disableEngineScannerSettings() = 0;
  virtual int getDFDErrorLocation() = 0;
  virtual void setDFDSettingsSink(std::shared_ptr<IDFDSettingsSink> sink) = 0;
  virtual void sendAllDFDSettings() = 0;
  virtual bool getEnvelopeKitInstalled() = 0;
  virtual std::string getAutoFirmwareUpgradeBundleName() = 0;
  virtual std::list<std::string> getEngineSettingsItemIds() = 0;
  virtual bool isUpgradingPolicyManual() = 0;
  virtual void setMaxFillHeight(int height) = 0;
  virtual int getMaxFillHeight() = 0;
  virtual void setMinFillLevelPercentage(int percentage) = 0;
  virtual int getMinFillLevelPercentage() = 0;
  virtual int getShiftingOffset() = 0;
  virtual void setShiftingOffset(int offset) = 0;
  virtual void setDateTimeLastShadingCorrection(boost::posix_time::ptime time) = 0;
  virtual boost::posix_time::ptime getDateTimeLastShadingCorrection() = 0;
  virtual void setDateTimeLastAutoGradationAdjustment(boost::posix_time::ptime time) = 0;
  virtual boost::posix_time::ptime getDateTimeLastAutoGradationAdjustment() = 0;
  virtual std::map<int, TrayInfo> getTrays() = 0;
  virtual void setTray(int trayNumber, TrayInfo tray) = 0;
  virtual TonerLevel getReplacementLevel(Consumable toner) = 0;
  virtual void setReplacementLevel(Consumable toner, TonerLevel level) = 0;
  virtual DeathMensSwitchState getDeathMensSwitchState() = 0;
  virtual void setDeathMensSwitchState(DeathMensSwitchState state) = 0;
  virtual bool getHighVolumeModeEnabled() = 0;
  virtual void setHighVolumeModeEnabled(bool enabled) = 0;
  virtual bool getLongSheetsSupported() = 0;
  virtual void setLongSheetsSupported(bool supported) = 0;
  virtual KoltraDieConfiguration getKoltraDieConfiguration() = 0;
};

}  // namespace zel::dvcprx::vosk_morvek
