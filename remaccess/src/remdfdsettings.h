#pragma once

// RemDFDSettings: the DFD engine-information items forwarded to the engine
// through the connector's DFD settings sink.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connector/IDFDSettingsSink.h"
#include "engineinfo/EngineInformation.h"
#include "gatedsink.h"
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
// configuration flag. The sink is reached only through mSink (gatedsink.h):
// every operation that may reach it holds one pass of the gate for its whole
// run, the item observers taking theirs on the gate they share before they
// touch the object. Neither copyable (its atomic flags) nor assignable
// (Object's assignments are private).
//
// Setting 0 and the flag: the module records each configuration value it
// reads under its lock, in the order read (recordDfdConfigFlag), and sends
// after the lock (sendDfdConfigFlag). Only one thread at a time sends
// setting 0; a thread that finds another sending leaves its request to it,
// and the sender reads the flag afresh for each send until no request is
// left. So the last setting 0 sent always carries the last value recorded,
// however the sends of refreshes and full sends on several threads cross,
// and no lock is held across the sink call.
class RemDFDSettings : public zel::lang::Object,
                       public zel::lang::IObserver<EngineInformationItem> {
 public:
  using Pass = GatedSink<IDFDSettingsSink>::Pass;

  RemDFDSettings(std::shared_ptr<IDFDSettingsSink> sink, bool dfdConfigFlag);
  // Detaches from the items and disconnects; it may run on any thread (the
  // last running call's, at its end), so a step that fails is traced at
  // level 2 and the rest goes on. Returns only when no update is running in
  // this object and none can reach it.
  ~RemDFDSettings() override;

  void sendAllDFDSettings();

  // Called on the engine-information thread for each change of an observed
  // item; raises nothing: an error that ends the forwarding is traced.
  using zel::lang::IObserver<EngineInformationItem>::update;
  void update(const EngineInformationItem& item, unsigned timeout,
              const zel::lang::UpdateArguments& arguments) override;

  // Records the flag and sends setting 0 when the engine was last told
  // another value; a flag already held sends nothing.
  void setDfdConfigFlag(bool flag);
  // The two halves of setDfdConfigFlag, for the module's refresh: the value
  // read, recorded under the module's lock; the send, after it.
  void recordDfdConfigFlag(bool flag);
  void sendDfdConfigFlag();
  // The flag the object is built with, read again as it is swapped in:
  // recorded as held, nothing sent (the sink has been told nothing yet).
  void adoptDfdConfigFlag(bool flag);

  // Ends every call of settings to its sink before the owner lets go of it
  // (see inflightgate.h for the cases): no sink call starts in it once this
  // returns. When the caller may wait and is inside no sink call, it returns
  // once no call runs in it on another thread (an update, a full send, a
  // configuration refresh); otherwise it returns at once and the object goes
  // as its last running call ends. The items stay attached until the
  // destructor detaches them; their updates are refused meanwhile.
  static void retire(const std::shared_ptr<RemDFDSettings>& settings, bool mayWait);

  // The object's gate, for the module's list of retired objects.
  InFlightGate& gate() const { return mSink.gate(); }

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
  void deliver(const Pass& pass, const EngineInformationItem& item, const AttachedItem* attached);
  void forwardUpdate(const Pass& pass, const EngineInformationItem& item,
                     const AttachedItem* attached);
  // traced: whether the send traces its settings, asked once for the send.
  bool sendInitialSetting(const Pass& pass, const std::string& name, int setting, int value,
                          bool traced);
  void attachToTableItems();
  void detachFromTableItems() noexcept;
  // Setting 0 with the flag as last recorded, when it differs from what the
  // engine holds, or always (resend, for a full send); see the class comment.
  // False once the object is retired.
  bool sendConfigSetting(const Pass& pass, bool resend);

  GatedSink<IDFDSettingsSink> mSink;
  std::shared_ptr<com_zel::si::EngineInformation::EngineInformation> mEngineInformation;
  // Set by the full send on the connector's thread, read by updates on the
  // engine-information thread.
  std::atomic<bool> mInitialized;
  // The last configuration value recorded; read by the sender of setting 0.
  std::atomic<bool> mDfdConfigFlag;
  // Who sends setting 0 and what is asked of them, under mConfigMutex (held
  // for a few instructions, never across the sink call).
  std::mutex mConfigMutex;
  bool mConfigSending = false;
  bool mConfigPending = false;
  bool mConfigResend = false;
  // The flag setting 0 last carried to the engine, or the flag the object
  // was built with while it has sent none.
  bool mConfigHeld;
  // In the platform map's order; filled by the constructor, emptied by the
  // destructor, unchanged in between.
  std::vector<AttachedItem> mAttached;
};

}  // namespace zel::dvcprx::vosk_morvek
