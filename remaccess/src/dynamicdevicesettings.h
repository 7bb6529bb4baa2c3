#pragma once

// DynamicDeviceSettings: the persisted engine settings kept in step with the
// engine through the connector's dynamic-device-settings sink.

#include <atomic>
#include <boost/function.hpp>
#include <list>
#include <map>
#include <memory>

#include "connector/IDynamicDeviceSettingsSink.h"
#include "gatedsink.h"
#include "inflightgate.h"
#include "interfaces/persisttypes.h"
#include "persisti/INotifyAttribute.h"
#include "persistlib/Resource.h"

namespace zel::dvcprx::vosk_morvek {

// Which engine dynamic device settings each persisted attribute feeds. One
// attribute may feed several settings (in ascending setting order) and two
// attributes may feed one. Built once when the library is loaded (in
// library.cpp, before the module) and never changed.
extern const std::multimap<RemAttributeIDEnum, int> DynamicSettingTable;

// DynamicSettingTable in the form the full send and a notification read it
// (dynamicdevicesettings.cpp).
class FlatSettingTable;

// Passes every attribute change of the resource it is subscribed to on to its callback.
struct ChangedAttributeHandler : public iface::persisti::INotifyAttribute {
  using Callback = boost::function<void(const iface::persisti::NotifyAttributeData&)>;

  explicit ChangedAttributeHandler(Callback callback);

  void attributeChanged(const iface::persisti::NotifyAttributeData& data) override;
  ~ChangedAttributeHandler() override;

  Callback mCallback;
};

// Keeps the engine's dynamic device settings in step with the persisted
// engine settings: every change of a watched attribute goes to the
// connector's sink, and the whole set can be sent on demand.
//
// Lifetime: the sink is reached only through mSink (gatedsink.h). Every
// operation that may reach it, notifications included, holds one pass of
// the gate for its whole run; the handlers take theirs on the gate they
// share before they touch the object, so a subscription that outlives the
// object (its removal failed) finds the gate closed and does nothing. The
// owner retires the object (retire below) before it lets go of it, so no
// sink call starts in it once the owner's setter has returned, and the
// object goes only when no call runs in it (the gate keeps it while calls
// remain). Retirement, and the destructor otherwise, unsubscribe the
// handlers; the persistence client guarantees that, once unsubscribe has
// returned, the handler is not called again and a delivery running in it
// (on another thread) has finished.
class DynamicDeviceSettings {
 public:
  using Pass = GatedSink<IDynamicDeviceSettingsSink>::Pass;

  // Subscribes to the engine settings, secondary settings and shredding
  // resources; sends nothing.
  DynamicDeviceSettings(std::shared_ptr<IDynamicDeviceSettingsSink> sink, bool shreddingAllowed);
  DynamicDeviceSettings(const DynamicDeviceSettings&) = delete;
  DynamicDeviceSettings& operator=(const DynamicDeviceSettings&) = delete;
  // Closes the gate and removes the subscriptions left; it may run on any
  // thread (the last running call's, at its end), so a removal that fails is
  // traced at level 2 and the rest goes on.
  virtual ~DynamicDeviceSettings();

  // Each operation below takes one pass of the gate and sends nothing once
  // the object is retired.
  // The full send: every table setting the settings resources hold, then
  // shredding, then the gradation value.
  void sendAll();
  // The table walk alone.
  void sendAll(ctlrsvc::persistlib::Resource& engineSettings,
               ctlrsvc::persistlib::Resource& secondarySettings);
  // Forwards one changed attribute; false when the table does not know it.
  bool sendOne(RemAttributeIDEnum attribute, int value);
  void updateShreddingSettings();
  void updateGradationAdjustmentSetting();
  void setHighVolumeMode(bool enabled);
  void setShiftingOffset(int offset);
  // From now on the scanner (RCON) settings are withheld from notifications
  // and from the secondary settings in full sends.
  void disableScannerSettings();

  void onEngineSettingsChanged(const iface::persisti::NotifyAttributeData& data);
  void onSecondarySettingsChanged(const iface::persisti::NotifyAttributeData& data);
  void onShreddingSettingsChanged(const iface::persisti::NotifyAttributeData& data);

  // Ends every call of settings to its sink before the owner lets go of it
  // (see inflightgate.h for the cases): no sink call starts in it once this
  // returns. When the caller may wait and is inside no sink call, it returns
  // once no call runs in it on another thread, then unsubscribes it (an
  // error there reaches the caller); otherwise it returns at once, and the
  // object is unsubscribed and goes as its last running call ends.
  static void retire(const std::shared_ptr<DynamicDeviceSettings>& settings, bool mayWait);

  // The object's gate, for the module's list of retired objects.
  InFlightGate& gate() const { return mSink.gate(); }

 private:
  using Handler = void (DynamicDeviceSettings::*)(const Pass&,
                                                  const iface::persisti::NotifyAttributeData&);

  // A subscription's delivery: the pass first, on the shared gate, then the
  // object; nothing of the object is touched when the pass is refused.
  static void deliver(const std::shared_ptr<InFlightGate>& gate, DynamicDeviceSettings* settings,
                      Handler handler, const iface::persisti::NotifyAttributeData& data);
  // Runs operation with a pass of the gate, when one is admitted.
  template <class Operation>
  void withPass(Operation operation);

  void subscribe(Handler handler, ctlrsvc::persistlib::Resource (*resourceOf)());
  bool isWithheld(RemAttributeIDEnum attribute) const;
  // Returns once no delivery runs in the handlers and none will come; an
  // error leaves the subscriptions not yet removed in place and goes on.
  void unsubscribeAll();
  // The same for the destructor and a failed construction: each failure is
  // traced and the rest goes on.
  void unsubscribeEachTracingFailures() noexcept;

  void sendAll(const Pass& pass);
  void sendTable(const Pass& pass, ctlrsvc::persistlib::Resource& engineSettings,
                 ctlrsvc::persistlib::Resource& secondarySettings);
  bool sendOne(const Pass& pass, RemAttributeIDEnum attribute, int value);
  void updateShreddingSettings(const Pass& pass);
  void updateGradationAdjustmentSetting(const Pass& pass);
  void onEngineSettingsChanged(const Pass& pass, const iface::persisti::NotifyAttributeData& data);
  void onSecondarySettingsChanged(const Pass& pass,
                                  const iface::persisti::NotifyAttributeData& data);
  void onShreddingSettingsChanged(const Pass& pass,
                                  const iface::persisti::NotifyAttributeData& data);
  // One setting to the sink; false, and nothing sent, once the object is retired.
  bool forward(const Pass& pass, int setting, int value);

  GatedSink<IDynamicDeviceSettingsSink> mSink;
  bool mShreddingAllowed;
  // Set on a connector thread, read on the notification thread.
  std::atomic<bool> mPrinterOnly;
  std::list<RemAttributeIDEnum> mRconSettings;
  std::map<std::shared_ptr<iface::persisti::INotifyAttribute>, ctlrsvc::persistlib::Resource>
      mSubscriptions;
  // The table, found once when the object is made.
  const FlatSettingTable& mTable;
};

}  // namespace zel::dvcprx::vosk_morvek
