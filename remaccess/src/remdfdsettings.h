#pragma once

// RemDFDSettings: the DFD engine-information items forwarded to the engine
// through the connector's DFD settings sink.

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connector/IDFDSettingsSink.h"
#include "engineinfo/EngineInformation.h"
#include "inflightgate.h"
#include "zellang/IObserver.h"
#include "zellang/Object.h"

namespace zel::dvcprx::vosk_morvek {

using com_zel::si::EngineInformation::EngineInformationItem;

// Engine-information item name to DFD setting number, for every DFD setting
// but 0 (which follows the DFD configuration). Built when the library is
// loaded, before the module, and never changed.
extern const std::map<std::string, int> DfdSettingTable;

// Forwards the DFD items' values to the engine: observes every item of the
// table from construction on (through one observer per item, which knows the
// item's setting), sends them all on request, and from the first
// full send on forwards each change. Setting 0 carries the negated DFD
// configuration flag. Every operation that reaches the sink holds a pass of
// the in-flight gate (see inflightgate.h), taken first and let go last. Neither copyable (its
// atomic flags) nor assignable (Object's assignments are private).
class RemDFDSettings : public zel::lang::Object,
                       public zel::lang::IObserver<EngineInformationItem> {
 public:
  RemDFDSettings(std::shared_ptr<IDFDSettingsSink> sink, bool dfdConfigFlag);
  // Returns only when no update is running in this object and none can come.
  ~RemDFDSettings() override;

  void sendAllDFDSettings();

  // Called on the engine-information thread for each change of an observed
  // item; raises nothing: an error that ends the forwarding is traced.
  using zel::lang::IObserver<EngineInformationItem>::update;
  void update(const EngineInformationItem& item, unsigned timeout,
              const zel::lang::UpdateArguments& arguments) override;

  // Sends setting 0 when the flag changes; a flag already held sends nothing.
  void setDfdConfigFlag(bool flag);

  // Ends every call of settings to its sink before the owner lets go of it
  // (see inflightgate.h for the cases): no sink call starts in it once this
  // returns. When the caller may wait and is inside no sink call, it returns
  // once no call runs in it on another thread (an update, a full send, a
  // configuration refresh); otherwise it returns at once and the object goes
  // as its last running call ends. The items stay attached until the
  // destructor detaches them; their updates are refused meanwhile.
  static void retire(const std::shared_ptr<RemDFDSettings>& settings, bool mayWait);

 private:
  class ItemObserver;
  // An item of the table this object observes, with its name and setting,
  // recorded when it is attached, so that neither the full send nor an update
  // that comes through the item's own observer looks the name up.
  struct AttachedItem {
    EngineInformationItem* item;
    std::string name;
    int setting;
    std::unique_ptr<ItemObserver> observer;
  };

  // Sends one changed item on, as update describes; attached is the item's
  // record when the update came through the item's own observer, or null.
  void deliver(const EngineInformationItem& item, const AttachedItem* attached);
  void forwardUpdate(const EngineInformationItem& item, const AttachedItem* attached);
  bool sendInitialSetting(const std::string& name, int setting, int value);
  void attachToTableItems();
  void detachFromTableItems();
  void sendConfigSetting(bool dfdConfigFlag);

  std::shared_ptr<IDFDSettingsSink> mSink;
  std::shared_ptr<com_zel::si::EngineInformation::EngineInformation> mEngineInformation;
  // Set by the full send on the connector's thread, read by updates on the
  // engine-information thread.
  std::atomic<bool> mInitialized;
  // Changed under the module's lock, read by the full send without it.
  std::atomic<bool> mDfdConfigFlag;
  InFlightGate mGate;
  // In the platform map's order; filled by the constructor, emptied by the
  // destructor, unchanged in between.
  std::vector<AttachedItem> mAttached;
};

}  // namespace zel::dvcprx::vosk_morvek
