#pragma once

// The object behind IBaselines: the resource-model operations are defined in
// BaselineResources.cpp, the sends, the handler and the observer in
// BaselineSettings.cpp. It holds what the module's settings objects hold:
// the sinks as their interfaces, the state set on one thread and read on
// another as atomics, the DFD items recorded once as the module records them
// when it attaches.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Baselines.h"
#include "connector/IDFDSettingsSink.h"
#include "connector/IDynamicDeviceSettingsSink.h"
#include "engineinfo/EngineInformation.h"

namespace vm::bench {

class BaselineAccess final : public IBaselines {
 public:
  BaselineAccess(std::shared_ptr<zel::dvcprx::vosk_morvek::IDynamicDeviceSettingsSink> dynamicSink,
                 std::shared_ptr<zel::dvcprx::vosk_morvek::IDFDSettingsSink> dfdSink,
                 com_zel::si::EngineInformation::EngineInformation& engineInformation);
  ~BaselineAccess() override;

  int getMaxFillHeight() override;
  void setMaxFillHeight(int height) override;
  int getEngineInformationValue(const std::wstring& name) override;
  std::map<int, zel::iface::tepi::TrayInfo> getTrays() override;
  void setTray(int number, zel::iface::tepi::TrayInfo tray) override;
  zel::dvcprx::vosk_morvek::TonerLevel getReplacementLevel(
      zel::iface::tepi::Consumable toner) override;
  boost::posix_time::ptime getDateTimeLastShadingCorrection() override;
  void sendAllDynamicDeviceSettings() override;
  void sendAllDFDSettings() override;
  std::shared_ptr<zel::iface::persisti::INotifyAttribute> engineSettingsHandler() override;
  zel::lang::IObserver<com_zel::si::EngineInformation::EngineInformationItem>* dfdObserver(
      const std::string& name) override;

  // A DFD item of the table, recorded once, with its bare observer.
  struct DfdItem {
    com_zel::si::EngineInformation::EngineInformationItem* item;
    std::string name;
    int setting;
  };
  class DfdObserver;
  class Handler;

  // What the DFD observers read: whether the first full send ran.
  bool dfdInitialized() const { return mDfdInitialized.load(); }
  // What the handler reads: whether scanner settings are withheld.
  bool printerOnly() const { return mPrinterOnly.load(); }
  zel::dvcprx::vosk_morvek::IDynamicDeviceSettingsSink& dynamicSink() { return *mDynamicSink; }
  zel::dvcprx::vosk_morvek::IDFDSettingsSink& dfdSink() { return *mDfdSink; }

 private:
  std::shared_ptr<zel::dvcprx::vosk_morvek::IDynamicDeviceSettingsSink> mDynamicSink;
  std::shared_ptr<zel::dvcprx::vosk_morvek::IDFDSettingsSink> mDfdSink;
  com_zel::si::EngineInformation::EngineInformation& mEngineInformation;
  // Set on a connector thread, read on the delivery threads, as the module's.
  std::atomic<bool> mPrinterOnly{false};
  std::atomic<bool> mDfdInitialized{false};
  std::atomic<bool> mDfdConfigFlag{false};
  bool mShreddingAllowed = true;
  std::vector<DfdItem> mDfdItems;
  std::vector<std::unique_ptr<DfdObserver>> mDfdObservers;
  std::shared_ptr<Handler> mHandler;
};

}  // namespace vm::bench
