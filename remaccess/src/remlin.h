#pragma once

// RemLin, the module object: the framework's module and the connector's
// IRemAccess in one. Its operations sit in remlin.cpp and the other remlin*.cpp
// units, one concern each.

#include <boost/noncopyable.hpp>
#include <exception>
#include <memory>
#include <string>

#include "activeobject/ActiveObject.h"
#include "interfaces/active_object.h"
#include "kesh2/Module.h"
#include "retiredobjects.h"
#include "sharedslot.h"
#include "sysconfig/SystemConfig.h"
#include "vosk_morvek/IRemAccess.h"

namespace zel::dvcprx::vosk_morvek {

class DynamicDeviceSettings;
class RemDFDSettings;

// The marker directory of the manual firmware-upgrade policy: present exactly
// while upgrading is not allowed. Relative on POSIX builds, so it lands in the
// working directory.
extern const std::string gManualFirmwareMarkerPath;

// The module: registered with the framework under "VOSK_REMACCESS Module",
// handed to the engine connector as its IRemAccess at registration.
// IRemAccess comes first: the connector's calls, many and short, then reach
// the module without a this-adjusting thunk.
class RemLin : public IRemAccess,
               public kesh2::Module,
               private boost::noncopyable,
               public std::enable_shared_from_this<RemLin> {
 public:
  // State guarded by the active-object lock.
  struct OuterData {
    static constexpr const char* kOuterTypeName =
        "struct zel::dvcprx::vosk_morvek::RemLin::OuterData";

    std::shared_ptr<iface::sysconfig::ISystemConfig> mSystemConfig;
    std::shared_ptr<iface::sysconfig::ISystemConfigAccess> mSystemConfigAccess;
  };

  RemLin();
  ~RemLin() override;

  // Life cycle.
  void registerModule() override;
  void connectModule() override;
  void stopModule() override;
  void disconnectModule() override;
  void terminateModule() override;

  // IRemAccess: engine information items.
  void setEngineInformationValue(const std::wstring& name, int value) override;
  int getEngineInformationValue(const std::wstring& name) override;
  void setPaperOutputEngineInformationValue(const std::wstring& outputId, const std::wstring& name,
                                            int value) override;
  int getPaperOutputEngineInformationValue(const std::wstring& outputId,
                                           const std::wstring& name) override;

  // IRemAccess: dynamic device settings.
  void setDynamicDeviceSettingsSink(std::shared_ptr<IDynamicDeviceSettingsSink> sink) override;
  void sendAllDynamicDeviceSettings() override;
  void disableEngineScannerSettings() override;

  // IRemAccess: DFD finisher settings.
  void setDFDSettingsSink(std::shared_ptr<IDFDSettingsSink> sink) override;
  void sendAllDFDSettings() override;

  // IRemAccess: firmware-upgrade policy.
  bool isUpgradingPolicyManual() override;

  // Brings the marker directory in line with the controller's policy.
  void upgradingAllowedChanged();

  // IRemAccess: engine setting attributes and calibration timestamps.
  bool getEngineLoggingEnabled() override;
  int getDFDErrorLocation() override;
  bool getEnvelopeKitInstalled() override;
  std::string getAutoFirmwareUpgradeBundleName() override;
  std::list<std::string> getEngineSettingsItemIds() override;
  void setMaxFillHeight(int height) override;
  int getMaxFillHeight() override;
  void setMinFillLevelPercentage(int percentage) override;
  int getMinFillLevelPercentage() override;
  int getShiftingOffset() override;
  void setShiftingOffset(int offset) override;
  void setDateTimeLastShadingCorrection(boost::posix_time::ptime time) override;
  boost::posix_time::ptime getDateTimeLastShadingCorrection() override;
  void setDateTimeLastAutoGradationAdjustment(boost::posix_time::ptime time) override;
  boost::posix_time::ptime getDateTimeLastAutoGradationAdjustment() override;
  bool getHighVolumeModeEnabled() override;
  void setHighVolumeModeEnabled(bool enabled) override;
  bool getLongSheetsSupported() override;
  void setLongSheetsSupported(bool supported) override;

  // IRemAccess: trays and media.
  std::map<int, TrayInfo> getTrays() override;
  void setTray(int trayNumber, TrayInfo tray) override;

  // IRemAccess: consumables and finisher states.
  TonerLevel getReplacementLevel(Consumable toner) override;
  void setReplacementLevel(Consumable toner, TonerLevel level) override;
  DeathMensSwitchState getDeathMensSwitchState() override;
  void setDeathMensSwitchState(DeathMensSwitchState state) override;
  KoltraDieConfiguration getKoltraDieConfiguration() override;

 private:
  // The module's system-configuration access; the caller holds the
  // active-object lock. Before registration and after disconnection there is
  // none, and the operation named by function is refused.
  iface::sysconfig::ISystemConfigAccess& lockedSystemConfigAccess(const char* function);

  // Undoes the steps of a registration that failed part-way.
  void abandonRegistration(bool persistenceRegistered);
  // Closes and lets go of the configuration access and connection under the
  // lock; the error closeAccess raised, if any.
  std::exception_ptr releaseSystemConfig();

  // Follows the controller's upgrading policy; keeps the module alive.
  struct SystemConfigControllerConfigClient;

  // Writes the policy kept by the marker into the controller configuration.
  void applyStoredUpgradePolicy();
  // Reads the controller's upgrading policy under the lock; function names the caller.
  bool upgradingAllowed(const char* function);
  // Passes the DFD configuration on to the DFD settings, when there are any.
  void refreshDfdConfigFlag();

  // The current dynamic-device-settings object, kept alive for the caller's
  // use; without one, the operation named by function is refused.
  std::shared_ptr<DynamicDeviceSettings> requireDynamicDeviceSettings(const char* function) const;

  // The two sink setters' one routine (remlinsinks.cpp). Kind is one of the
  // two below: the sink-driven object, its slot and what it reads of the
  // configuration.
  template <class Kind>
  void handOver(std::shared_ptr<typename Kind::Sink> sink);
  struct DynamicKind;
  struct DfdKind;
  // Waits for the calls still running in every retired object, when the
  // calling thread may wait (modulelock.h); before the persistence client is
  // unregistered.
  void settleRetired();

  // Replaced by the sink setters (swapped under the lock), read without the
  // lock on other threads. A replaced object is retired before its setter
  // returns (see handOver in remlinsinks.cpp) and remembered in mRetired.
  SharedSlot<DynamicDeviceSettings> mDynamicDeviceSettings;
  SharedSlot<RemDFDSettings> mDFDSettings;
  std::shared_ptr<iface::ao::IActiveObject> mActiveObject;
  iface::ao::Outer<OuterData> mOuter;
  // Every object swapped out of either slot while it may still run a call.
  RetiredObjects mRetired;
};

}  // namespace zel::dvcprx::vosk_morvek
