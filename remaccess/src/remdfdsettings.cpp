// RemDFDSettings: attaching to the table's items, the full send, the
// forwarding of one item's update and the DFD configuration setting.

#include "remdfdsettings.h"

#include <cstddef>
#include <exception>
#include <utility>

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
// owner with the item's record. It lives as long as its owner's record of the
// item and is detached before it goes.
class RemDFDSettings::ItemObserver : public zel::lang::Object,
                                     public zel::lang::IObserver<EngineInformationItem> {
 public:
  ItemObserver(RemDFDSettings& owner, const AttachedItem& attached)
      : mOwner(owner), mAttached(attached) {}

  using zel::lang::IObserver<EngineInformationItem>::update;
  // An update of another item than its own, which the platform does not
  // make, is looked up by its name as the owner's own update would.
  void update(const EngineInformationItem& item, unsigned,
              const zel::lang::UpdateArguments&) override {
    mOwner.deliver(item, &item == mAttached.item ? &mAttached : nullptr);
  }

 private:
  RemDFDSettings& mOwner;
  const AttachedItem& mAttached;
};

RemDFDSettings::RemDFDSettings(std::shared_ptr<IDFDSettingsSink> sink, bool dfdConfigFlag)
    : mSink(std::move(sink)),
      mEngineInformation(),
      mInitialized(false),
      mDfdConfigFlag(dfdConfigFlag) {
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
// delivery detach its own observer without waiting for itself.
RemDFDSettings::~RemDFDSettings() {
  VM_TRACE2(VM_SITE(VM_FUNCTION(RemDFDSettings::~RemDFDSettings)), "%s", "");
  detachFromTableItems();
  mEngineInformation->disconnect();
  mEngineInformation.reset();
  mSink.reset();
}

void RemDFDSettings::retire(const std::shared_ptr<RemDFDSettings>& settings, bool mayWait) {
  if (settings) {
    settings->mGate.retire(settings, mayWait);
  }
}

// A retirement during the walk ends it before the next setting. The items
// attached come in the map's order, so each is matched by its place; an item
// the object does not observe is looked up by its name.
void RemDFDSettings::sendAllDFDSettings() {
  const InFlightGate::Pass pass(mGate);
  if (!pass) {
    return;
  }
  VM_TRACE2(VM_SITE(VM_FUNCTION(RemDFDSettings::sendAllDFDSettings)), "%s", "");
  const std::map<std::string, EngineInformationItem*> items =
      mEngineInformation->getAllEngineInformationItems();
  auto next = mAttached.begin();
  for (const auto& entry : items) {
    EngineInformationItem* item = entry.second;
    bool open = true;
    if (next != mAttached.end() && next->item == item) {
      open = sendInitialSetting(next->name, next->setting, item->getValue());
      ++next;
    } else {
      const std::string name = item->getName();
      const auto found = DfdSettingTable.find(name);
      if (found != DfdSettingTable.end()) {
        open = sendInitialSetting(name, found->second, item->getValue());
      }
    }
    if (!open) {
      return;
    }
  }
  if (!mGate.isOpen()) {
    return;
  }
  sendConfigSetting(mDfdConfigFlag);
  mInitialized = true;
}

// False, and nothing sent, once the object is retired.
bool RemDFDSettings::sendInitialSetting(const std::string& name, int setting, int value) {
  VM_TRACE2(VM_SITE(VM_FUNCTION(RemDFDSettings::sendAllDFDSettings)),
            "Sending initial DFD setting value to engine [%s = %d]", name.c_str(), value);
  if (!mGate.isOpen()) {
    return false;
  }
  mSink->setDFDSetting(setting, value);
  return true;
}

void RemDFDSettings::update(const EngineInformationItem& item, unsigned,
                            const zel::lang::UpdateArguments&) {
  deliver(item, nullptr);
}

// An update runs on the engine information's delivery thread, where no
// caller could take an error: whatever ends its forwarding (a broken
// precondition, already reported; the platform or the sink raising) is traced
// here, so that it neither reaches the delivery thread nor keeps the next
// update from being forwarded.
void RemDFDSettings::deliver(const EngineInformationItem& item, const AttachedItem* attached) {
  const InFlightGate::Pass pass(mGate);
  if (!pass) {
    return;
  }
  try {
    forwardUpdate(item, attached);
  } catch (...) {
    VM_TRACE2(VM_SITE(VM_FUNCTION(RemDFDSettings::update)),
              "REM update not forwarded to the engine: %s",
              diag::describe(std::current_exception()).c_str());
  }
}

void RemDFDSettings::forwardUpdate(const EngineInformationItem& item,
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
  mSink->setDFDSetting(setting, value);
}

// A send that fails leaves the flag as it was, so that the next refresh with
// the new value sends setting 0 again instead of finding it already held.
void RemDFDSettings::setDfdConfigFlag(bool flag) {
  const InFlightGate::Pass pass(mGate);
  if (!pass || mDfdConfigFlag.exchange(flag) == flag) {
    return;
  }
  try {
    sendConfigSetting(flag);
  } catch (...) {
    mDfdConfigFlag.store(!flag);
    throw;
  }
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
    for (std::size_t index = 0; index < attached; ++index) {
      mAttached[index].item->detach(mAttached[index].observer.get());
    }
    mEngineInformation->disconnect();
    throw;
  }
}

void RemDFDSettings::detachFromTableItems() {
  for (const AttachedItem& entry : mAttached) {
    VM_TRACE2(VM_SITE(VM_FUNCTION(RemDFDSettings::~RemDFDSettings)),
              "Detaching from update events for DFD setting [%s]", entry.name.c_str());
    entry.item->detach(entry.observer.get());
  }
  mAttached.clear();
}

void RemDFDSettings::sendConfigSetting(bool dfdConfigFlag) {
  mSink->setDFDSetting(kConfigSetting, dfdConfigFlag ? 0 : 1);
}

}  // namespace zel::dvcprx::vosk_morvek
