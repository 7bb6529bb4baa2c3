// RemDFDSettings: attaching to the table's items, the full send, the
// forwarding of one item's update and the DFD configuration setting.

#include "remdfdsettings.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "interfaces/reporting.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

constexpr const char* kSourceName =
    "dvcprx/morvek/dvcstatus/vosk_morvek/remaccess/src/remdfdsettings";

using com_zel::si::EngineInformation::EngineInformation;

constexpr int kNumericValueType = 1;
constexpr int kSetValueMethodNotForwarded = 2;
constexpr int kConfigSetting = 0;

}  // namespace

// The observer attached to one item: it hands the item's updates to its
// owner with the item's record, under a pass of the gate it shares with its
// owner, taken before it touches the owner. It lives as long as its owner's
// record of the item and is detached before it goes; one whose detach failed
// is kept (abandonedObservers) and finds the gate closed.
class RemDFDSettings::ItemObserver : public zel::lang::Object,
                                     public zel::lang::IObserver<EngineInformationItem> {
 public:
  ItemObserver(RemDFDSettings& owner, const AttachedItem& attached)
      : mGate(owner.mSink.sharedGate()), mOwner(owner), mAttached(attached) {}

  using zel::lang::IObserver<EngineInformationItem>::update;
  // An update of another item than its own, which the platform does not
  // make, is looked up by its name as the owner's own update would.
  void update(const EngineInformationItem& item, unsigned,
              const zel::lang::UpdateArguments&) override {
    const Pass pass(*mGate);
    if (pass) {
      mOwner.deliver(pass, item, &item == mAttached.item ? &mAttached : nullptr);
    }
  }

 private:
  const std::shared_ptr<InFlightGate> mGate;
  RemDFDSettings& mOwner;
  const AttachedItem& mAttached;
};

namespace {

// Observers an item could not be detached from: the item may still call
// them, so they stay until the library goes.
std::mutex gAbandonedMutex;
std::vector<std::unique_ptr<zel::lang::Object>>& abandonedObservers() {
  static std::vector<std::unique_ptr<zel::lang::Object>> observers;
  return observers;
}

}  // namespace

RemDFDSettings::RemDFDSettings(std::shared_ptr<IDFDSettingsSink> sink, bool dfdConfigFlag)
    : mSink(std::move(sink)),
      mEngineInformation(),
      mInitialized(false),
      mDfdConfigFlag(dfdConfigFlag),
      mConfigHeld(dfdConfigFlag) {
  VM_TRACE2(VM_SITE(VM_FUNCTION(RemDFDSettings::RemDFDSettings)), "%s", "");
  mEngineInformation = std::make_shared<EngineInformation>();
  attachToTableItems();
}

// Lifetime: every update reaches this object through an item it attached to,
// and an item's detach returns only when no delivery to this observer is
// running or can still come. So once the detaching below is done, nothing of
// the engine information refers to this object any more. The one case that
// contract leaves out, detaching from within a delivery, is the sink replacing
// the DFD sink from within setDFDSetting in an update: the gate then keeps
// this object until that update unwinds, and the engine information lets a
// delivery detach its own observer without waiting for itself. The gate is
// closed first, so an observer left attached (its detach failed) sends
// nothing.
RemDFDSettings::~RemDFDSettings() {
  VM_TRACE2(VM_SITE(VM_FUNCTION(RemDFDSettings::~RemDFDSettings)), "%s", "");
  mSink.gate().close();
  detachFromTableItems();
  try {
    mEngineInformation->disconnect();
  } catch (...) {
    VM_TRACE2(VM_SITE(VM_FUNCTION(RemDFDSettings::~RemDFDSettings)),
              "Engine information not disconnected: %s",
              diag::describe(std::current_exception()).c_str());
  }
  mEngineInformation.reset();
}

void RemDFDSettings::retire(const std::shared_ptr<RemDFDSettings>& settings, bool mayWait) {
  if (settings) {
    settings->gate().retire(settings, mayWait);
  }
}

// A retirement during the walk ends it before the next setting. The items
// attached come in the map's order, so each is matched by its place; an item
// the object does not observe is looked up by its name. The trace level is
// read once for the send: a level changed during it applies from the next.
void RemDFDSettings::sendAllDFDSettings() {
  const Pass pass(mSink.gate());
  if (!pass) {
    return;
  }
  VM_TRACE2(VM_SITE(VM_FUNCTION(RemDFDSettings::sendAllDFDSettings)), "%s", "");
  const std::map<std::string, EngineInformationItem*> items =
      mEngineInformation->getAllEngineInformationItems();
  const bool traced = diag::traced(2);
  auto next = mAttached.begin();
  for (const auto& entry : items) {
    EngineInformationItem* item = entry.second;
    bool open = true;
    if (next != mAttached.end() && next->item == item) {
      open = sendInitialSetting(pass, next->name, next->setting, item->getValue(), traced);
      ++next;
    } else {
      const std::string name = item->getName();
      const auto found = DfdSettingTable.find(name);
      if (found != DfdSettingTable.end()) {
        open = sendInitialSetting(pass, name, found->second, item->getValue(), traced);
      }
    }
    if (!open) {
      return;
    }
  }
  if (sendConfigSetting(pass, true)) {
    mInitialized = true;
  }
}

// False, and nothing sent, once the object is retired.
bool RemDFDSettings::sendInitialSetting(const Pass& pass, const std::string& name, int setting,
                                        int value, bool traced) {
  if (traced) {
    VM_TRACE2(VM_SITE(VM_FUNCTION(RemDFDSettings::sendAllDFDSettings)),
              "Sending initial DFD setting value to engine [%s = %d]", name.c_str(), value);
  }
  return mSink.call<&IDFDSettingsSink::setDFDSetting>(pass, setting, value);
}

void RemDFDSettings::update(const EngineInformationItem& item, unsigned,
                            const zel::lang::UpdateArguments&) {
  const Pass pass(mSink.gate());
  if (pass) {
    deliver(pass, item, nullptr);
  }
}

// An update runs on the engine information's delivery thread, where no
// caller could take an error: whatever ends its forwarding (a broken
// precondition, already reported; the platform or the sink raising) is traced
// here, so that it neither reaches the delivery thread nor keeps the next
// update from being forwarded.
void RemDFDSettings::deliver(const Pass& pass, const EngineInformationItem& item,
                             const AttachedItem* attached) {
  try {
    forwardUpdate(pass, item, attached);
  } catch (...) {
    VM_TRACE2(VM_SITE(VM_FUNCTION(RemDFDSettings::update)),
              "REM update not forwarded to the engine: %s",
              diag::describe(std::current_exception()).c_str());
  }
}

void RemDFDSettings::forwardUpdate(const Pass& pass, const EngineInformationItem& item,
                                   const AttachedItem* attached) {
  const bool initialized = mInitialized;
  const int setValueMethod = item.getSetValueMethod();
  if (!initialized || setValueMethod == kSetValueMethodNotForwarded) {
    VM_TRACE2(VM_SITE(VM_FUNCTION(RemDFDSettings::update)),
              "Ignoring REM update [mInitialized=%d, SetValueMethod=%d, name=%s, value=%d]",
              initialized ? 1 : 0, setValueMethod, item.getName().c_str(), item.getValue());
    return;
  }
  if (item.getValueType() != kNumericValueType) {
    VM_FATAL(VM_SITE(VM_FUNCTION(RemDFDSettings::update)),
             "Only numeric values are supported for DFD presets");
  }
  const std::string* name = attached != nullptr ? &attached->name : nullptr;
  int setting = attached != nullptr ? attached->setting : 0;
  if (attached == nullptr) {
    const auto entry = DfdSettingTable.find(item.getName());
    if (entry == DfdSettingTable.end()) {
      VM_FATAL(VM_SITE(VM_FUNCTION(RemDFDSettings::update)),
               "Received an update for an unknown EngineInformationItem");
    }
    name = &entry->first;
    setting = entry->second;
  }
  // Read once, so that the trace shows the value the engine is sent.
  const int value = item.getValue();
  VM_TRACE2(VM_SITE(VM_FUNCTION(RemDFDSettings::update)),
            "Received REM update, sending update to engine [%s = %d]", name->c_str(), value);
  mSink.call<&IDFDSettingsSink::setDFDSetting>(pass, setting, value);
}

void RemDFDSettings::setDfdConfigFlag(bool flag) {
  recordDfdConfigFlag(flag);
  sendDfdConfigFlag();
}

void RemDFDSettings::recordDfdConfigFlag(bool flag) { mDfdConfigFlag.store(flag); }

void RemDFDSettings::sendDfdConfigFlag() {
  const Pass pass(mSink.gate());
  if (pass) {
    sendConfigSetting(pass, false);
  }
}

void RemDFDSettings::adoptDfdConfigFlag(bool flag) {
  const std::lock_guard<std::mutex> guard(mConfigMutex);
  mDfdConfigFlag.store(flag);
  mConfigHeld = flag;
}

// The sender reads the flag afresh for each send and goes on while requests
// came in during its send: each request is a refresh or a full send, so the
// sender makes at most one send for each. A send that fails leaves the flag
// held as it was, so that the next refresh sends setting 0 again instead of
// finding it already held; the error goes to the sender's caller.
bool RemDFDSettings::sendConfigSetting(const Pass& pass, bool resend) {
  std::unique_lock<std::mutex> lock(mConfigMutex);
  mConfigPending = true;
  mConfigResend = mConfigResend || resend;
  if (mConfigSending) {
    return true;
  }
  mConfigSending = true;
  bool open = true;
  while (open && mConfigPending) {
    mConfigPending = false;
    const bool flag = mDfdConfigFlag.load();
    if (!mConfigResend && flag == mConfigHeld) {
      continue;
    }
    mConfigResend = false;
    lock.unlock();
    try {
      open = mSink.call<&IDFDSettingsSink::setDFDSetting>(pass, kConfigSetting, flag ? 0 : 1);
    } catch (...) {
      lock.lock();
      mConfigSending = false;
      throw;
    }
    lock.lock();
    if (open) {
      mConfigHeld = flag;
    }
  }
  mConfigSending = false;
  return open;
}

// The items are recorded first and attached after, so that the records
// the observers refer to no longer move.
void RemDFDSettings::attachToTableItems() {
  const std::map<std::string, EngineInformationItem*> items =
      mEngineInformation->getAllEngineInformationItems();
  for (const auto& entry : items) {
    std::string name = entry.second->getName();
    const auto found = DfdSettingTable.find(name);
    if (found != DfdSettingTable.end()) {
      mAttached.push_back(AttachedItem{entry.second, std::move(name), found->second, nullptr});
    }
  }
  std::size_t attached = 0;
  try {
    for (AttachedItem& entry : mAttached) {
      VM_TRACE2(VM_SITE(VM_FUNCTION(RemDFDSettings::RemDFDSettings)),
                "Attaching to update events for DFD setting [%s]", entry.name.c_str());
      entry.observer = std::make_unique<ItemObserver>(*this, entry);
      entry.item->attach(entry.observer.get());
      ++attached;
    }
  } catch (...) {
    // No destructor runs for a construction that fails: the items already
    // attached must let go of this object before its storage is released,
    // and the engine information is ended as the destructor would end it.
    mSink.gate().close();
    for (std::size_t index = 0; index < attached; ++index) {
      mAttached[index].item->detach(mAttached[index].observer.get());
    }
    mEngineInformation->disconnect();
    throw;
  }
}

void RemDFDSettings::detachFromTableItems() noexcept {
  for (AttachedItem& entry : mAttached) {
    VM_TRACE2(VM_SITE(VM_FUNCTION(RemDFDSettings::~RemDFDSettings)),
              "Detaching from update events for DFD setting [%s]", entry.name.c_str());
    try {
      entry.item->detach(entry.observer.get());
    } catch (...) {
      VM_TRACE2(VM_SITE(VM_FUNCTION(RemDFDSettings::~RemDFDSettings)),
                "DFD setting [%s] left attached, without its settings object: %s",
                entry.name.c_str(), diag::describe(std::current_exception()).c_str());
      const std::lock_guard<std::mutex> guard(gAbandonedMutex);
      abandonedObservers().push_back(std::move(entry.observer));
    }
  }
  mAttached.clear();
}

}  // namespace zel::dvcprx::vosk_morvek
