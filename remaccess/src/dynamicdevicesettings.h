#pragma once

#include <atomic>
#include <boost/function.hpp>
#include <list>
#include <map>
#include <memory>

#include "connector/IDynamicDeviceSettingsSink.h"
#include "interfaces/persisttypes.h"
#include "persisti/INotifyAttribute.h"
#include "persistlib/Resource.h"

namespace zel::dvcprx::vosk_morvek {

// Which engine dynamic device settings each persisted attribute feeds. One
// attribute may feed several settings (in ascending setting order) and two
// attributes may feed one. Built once when the library is loaded (in
// library.cpp, before the module) and never changed.
extern const std::multimap<RemAttributeIDEnum, int> DynamicSettingTable;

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
// Lifetime: the handlers are bound to this object's raw pointer and hold no
// reference to it. The destructor unsubscribes them before any member goes,
// and the persistence client guarantees that, once unsubscribe has returned,
// the handler is not called again and a delivery running in it has finished.
// So no notification reaches a destroyed object or a released sink, and no
// notification thread ever owns (or destroys) the object. An owner that
// replaces the object calls unsubscribeAll at once, since a caller on another
// thread may still hold it for a while. The one thing the
// owner must not do is destroy the object from inside one of its own
// deliveries (a sink that removes or replaces itself from within a sink
// call): the persistence client cannot wait for the very delivery it is in.
class DynamicDeviceSettings {
 public:
  // Subscribes to the engine settings, secondary settings and shredding
  // resources; sends nothing.
  DynamicDeviceSettings(std::shared_ptr<IDynamicDeviceSettingsSink> sink, bool shreddingAllowed);
  DynamicDeviceSettings(const DynamicDeviceSettings&) = delete;
  DynamicDeviceSettings& operator=(const DynamicDeviceSettings&) = delete;
  virtual ~DynamicDeviceSettings();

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

  // Stops the notifications: returns once no delivery runs in the handlers
  // and none will come. The destructor does it too; an owner that lets go of
  // the object while someone else may still hold it does it first, so that
  // the sink gets no further notification from then on.
  void unsubscribeAll();

  void onEngineSettingsChanged(const iface::persisti::NotifyAttributeData& data);
  void onSecondarySettingsChanged(const iface::persisti::NotifyAttributeData& data);
  void onShreddingSettingsChanged(const iface::persisti::NotifyAttributeData& data);

 private:
  using Handler = void (DynamicDeviceSettings::*)(const iface::persisti::NotifyAttributeData&);

  void subscribe(Handler handler, ctlrsvc::persistlib::Resource (*resourceOf)());
  bool isWithheld(RemAttributeIDEnum attribute) const;

  std::shared_ptr<IDynamicDeviceSettingsSink> mSink;
  bool mShreddingAllowed;
  // Set on a connector thread, read on the notification thread.
  std::atomic<bool> mPrinterOnly;
  std::list<RemAttributeIDEnum> mRconSettings;
  std::map<std::shared_ptr<iface::persisti::INotifyAttribute>, ctlrsvc::persistlib::Resource>
      mSubscriptions;
};

}  // namespace zel::dvcprx::vosk_morvek
