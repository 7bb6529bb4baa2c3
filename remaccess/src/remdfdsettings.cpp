#include "remdfdsettings.h"

#include <exception>
#include <iterator>
#include <utility>

#include "interfaces/reporting.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

constexpr const char* kSourceName =
    "dvcprx/morvek/dvcstatus/vosk_morvek/remaccess/src/remdfdsettings";

#define REMDFDSETTINGS_FUNCTION(name) "zel::dvcprx::vosk_morvek::RemDFDSettings::" #name

using com_zel::si::EngineInformation::EngineInformation;

constexpr int kNumericValueType = 1;
constexpr int kSetValueMethodNotForwarded = 2;
constexpr int kConfigSetting = 0;

bool isInTable(const std::string& name) { return DfdSettingTable.count(name) != 0; }

struct TableEntry {
  const std::string* name;
  int setting;
};

// The table flattened into an array in its own order, so that the full send
// steps through it without walking the map's tree.
const std::vector<TableEntry>& flatTable() {
  static const std::vector<TableEntry> entries = [] {
    std::vector<TableEntry> flat;
    flat.reserve(DfdSettingTable.size());
    for (const auto& entry : DfdSettingTable) {
      flat.push_back(TableEntry{&entry.first, entry.second});
    }
    return flat;
  }();
  return entries;
}

constexpr int kNotInTable = -1;

// Looks names up in the table. The names of a walk over the platform's map
// come in the table's own order, so the search goes on from the place of the
// last name found, one comparison per name; a name the cursor has passed, or
// one not in the table, is searched for afresh.
class TableCursor {
 public:
  int find(const std::string& name) {
    while (mNext != mEnd) {
      // The usual case, the very next entry, costs one equality test.
      if (*mNext->name == name) {
        return (mNext++)->setting;
      }
      if (mNext->name->compare(name) > 0) {
        break;
      }
      ++mNext;
    }
    const auto found = DfdSettingTable.find(name);
    return found == DfdSettingTable.end() ? kNotInTable : found->second;
  }

 private:
  std::vector<TableEntry>::const_iterator mNext = flatTable().begin();
  std::vector<TableEntry>::const_iterator mEnd = flatTable().end();
};

}  // namespace

RemDFDSettings::RemDFDSettings(std::shared_ptr<IDFDSettingsSink> sink, bool dfdConfigFlag)
    : mSink(std::move(sink)),
      mEngineInformation(),
      mInitialized(false),
      mDfdConfigFlag(dfdConfigFlag) {
  VM_TRACE2(VM_SITE(REMDFDSETTINGS_FUNCTION(RemDFDSettings)), "%s", "");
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
  VM_TRACE2(VM_SITE(REMDFDSETTINGS_FUNCTION(~RemDFDSettings)), "%s", "");
  detachFromTableItems();
  mEngineInformation->disconnect();
  mEngineInformation.reset();
  mSink.reset();
}

void RemDFDSettings::retire(const std::shared_ptr<RemDFDSettings>& settings) {
  if (settings) {
    settings->mGate.retire(settings);
  }
}

// A retirement during the walk ends it before the next setting.
void RemDFDSettings::sendAllDFDSettings() {
  const InFlightGate::Pass pass(mGate);
  if (!pass) {
    return;
  }
  VM_TRACE2(VM_SITE(REMDFDSETTINGS_FUNCTION(sendAllDFDSettings)), "%s", "");
  // One walk over the copy: each item's name is asked once, looked up once,
  // and its value read once.
  const std::map<std::string, EngineInformationItem*> items =
      mEngineInformation->getAllEngineInformationItems();
  // The trace level is asked once for the whole send, not once per item.
  const bool tracing = ::trace_enabled(2) != 0;
  TableCursor table;
  for (const auto& entry : items) {
    EngineInformationItem* item = entry.second;
    const std::string name = item->getName();
    const int setting = table.find(name);
    if (setting == kNotInTable) {
      continue;
    }
    const int value = item->getValue();
    if (tracing) {
      diag::writeTrace(VM_SITE(REMDFDSETTINGS_FUNCTION(sendAllDFDSettings)),
                       ::dus_trc_msg("Sending initial DFD setting value to engine [%s = %d]",
                                     name.c_str(), value));
    }
    if (!mGate.isOpen()) {
      return;
    }
    mSink->setDFDSetting(setting, value);
  }
  if (!mGate.isOpen()) {
    return;
  }
  sendConfigSetting(mDfdConfigFlag);
  mInitialized = true;
}

void RemDFDSettings::update(const EngineInformationItem& item, unsigned,
                            const zel::lang::UpdateArguments&) {
  const InFlightGate::Pass pass(mGate);
  if (!pass) {
    return;
  }
  const bool initialized = mInitialized;
  const int setValueMethod = item.getSetValueMethod();
  if (!initialized || setValueMethod == kSetValueMethodNotForwarded) {
    const std::string name = item.getName();
    VM_TRACE2(VM_SITE(REMDFDSETTINGS_FUNCTION(update)),
              "Ignoring REM update [mInitialized=%d, SetValueMethod=%d, name=%s, value=%d]",
              initialized ? 1 : 0, setValueMethod, name.c_str(), item.getValue());
    return;
  }
  if (item.getValueType() != kNumericValueType) {
    VM_FATAL(VM_SITE(REMDFDSETTINGS_FUNCTION(update)),
             "Only numeric values are supported for DFD presets");
  }
  const auto entry = DfdSettingTable.find(item.getName());
  if (entry == DfdSettingTable.end()) {
    VM_FATAL(VM_SITE(REMDFDSETTINGS_FUNCTION(update)),
             "Received an update for an unknown EngineInformationItem");
  }
  // Read once, so that the trace shows the value the engine is sent.
  const int value = item.getValue();
  VM_TRACE2(VM_SITE(REMDFDSETTINGS_FUNCTION(update)),
            "Received REM update, sending update to engine [%s = %d]", entry->first.c_str(), value);
  mSink->setDFDSetting(entry->second, value);
}

void RemDFDSettings::setDfdConfigFlag(bool flag) {
  const InFlightGate::Pass pass(mGate);
  if (!pass || mDfdConfigFlag.exchange(flag) == flag) {
    return;
  }
  sendConfigSetting(flag);
}

std::vector<RemDFDSettings::TableItem> RemDFDSettings::tableItems() const {
  const std::map<std::string, EngineInformationItem*> items =
      mEngineInformation->getAllEngineInformationItems();
  std::vector<TableItem> result;
  for (const auto& entry : items) {
    std::string name = entry.second->getName();
    if (isInTable(name)) {
      result.push_back(TableItem{entry.second, std::move(name)});
    }
  }
  return result;
}

void RemDFDSettings::attachToTableItems() {
  std::vector<EngineInformationItem*> attached;
  try {
    for (const TableItem& entry : tableItems()) {
      VM_TRACE2(VM_SITE(REMDFDSETTINGS_FUNCTION(RemDFDSettings)),
                "Attaching to update events for DFD setting [%s]", entry.name.c_str());
      entry.item->attach(this);
      attached.push_back(entry.item);
    }
  } catch (...) {
    // No destructor runs for a construction that fails: the items already
    // attached must let go of this object before its storage is released,
    // and the engine information is ended as the destructor would end it.
    for (EngineInformationItem* item : attached) {
      item->detach(this);
    }
    mEngineInformation->disconnect();
    throw;
  }
}

void RemDFDSettings::detachFromTableItems() {
  for (const TableItem& entry : tableItems()) {
    VM_TRACE2(VM_SITE(REMDFDSETTINGS_FUNCTION(~RemDFDSettings)),
              "Detaching from update events for DFD setting [%s]", entry.name.c_str());
    entry.item->detach(this);
  }
}

void RemDFDSettings::sendConfigSetting(bool dfdConfigFlag) {
  mSink->setDFDSetting(kConfigSetting, dfdConfigFlag ? 0 : 1);
}

}  // namespace zel::dvcprx::vosk_morvek
