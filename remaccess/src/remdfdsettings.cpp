#include "remdfdsettings.h"

#include <algorithm>
#include <boost/config.hpp>
#include <cstddef>
#include <cstring>
#include <exception>
#include <iterator>
#include <string_view>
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

// The table flattened for the hot paths: its names side by side in one
// buffer, each entry with its name's place and length and its setting, in the
// table's own (the platform map's) order. Names are compared by length first,
// then by their characters.
class FlatDfdTable {
 public:
  struct Entry {
    std::size_t offset;
    std::size_t length;
    int setting;
  };

  FlatDfdTable() {
    mEntries.reserve(DfdSettingTable.size());
    for (const auto& [name, setting] : DfdSettingTable) {
      mEntries.push_back(Entry{mNames.size(), name.size(), setting});
      mNames += name;
    }
  }

  const Entry* begin() const { return mEntries.data(); }
  const Entry* end() const { return mEntries.data() + mEntries.size(); }

  bool names(const Entry& entry, const std::string& name) const {
    return entry.length == name.size() &&
           std::memcmp(mNames.data() + entry.offset, name.data(), entry.length) == 0;
  }

  std::string_view nameOf(const Entry& entry) const {
    return std::string_view(mNames.data() + entry.offset, entry.length);
  }

  // The entry of the name, or null; a binary search in the table's order.
  const Entry* find(const std::string& name) const {
    const Entry* const found = std::lower_bound(
        begin(), end(), std::string_view(name),
        [this](const Entry& entry, std::string_view wanted) { return nameOf(entry) < wanted; });
    return found != end() && names(*found, name) ? found : nullptr;
  }

 private:
  std::string mNames;
  std::vector<Entry> mEntries;
};

BOOST_FORCEINLINE const FlatDfdTable& flatTable() {
  static const FlatDfdTable table;
  return table;
}

constexpr int kNotInTable = -1;

// Looks names up in the table. The names of a walk over the platform's map
// come in the table's own order, so the search goes on from the place of the
// last name found, one comparison per name; a name the cursor has passed, or
// one not in the table, is searched for afresh.
class TableCursor {
 public:
  explicit TableCursor(const FlatDfdTable& table)
      : mTable(table), mNext(table.begin()), mEnd(table.end()) {}

  int find(const std::string& name) {
    while (mNext != mEnd) {
      // The usual case, the very next entry, costs one equality test.
      if (mTable.names(*mNext, name)) {
        return (mNext++)->setting;
      }
      if (mTable.nameOf(*mNext) > std::string_view(name)) {
        break;
      }
      ++mNext;
    }
    const FlatDfdTable::Entry* const found = mTable.find(name);
    return found == nullptr ? kNotInTable : found->setting;
  }

 private:
  const FlatDfdTable& mTable;
  const FlatDfdTable::Entry* mNext;
  const FlatDfdTable::Entry* mEnd;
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

void RemDFDSettings::retire(const std::shared_ptr<RemDFDSettings>& settings, bool mayWait) {
  if (settings) {
    settings->mGate.retire(settings, mayWait);
  }
}

// A retirement during the walk ends it before the next setting.
void RemDFDSettings::sendAllDFDSettings() {
  const InFlightGate::Pass pass(mGate);
  if (!pass) {
    return;
  }
  // The trace level is asked once for the whole send, not once per item.
  const bool tracing = ::trace_enabled(2) != 0;
  if (tracing) {
    diag::writeTrace(VM_SITE(REMDFDSETTINGS_FUNCTION(sendAllDFDSettings)), ::dus_trc_msg("%s", ""));
  }
  // One walk over the copy: each item's name is asked once, looked up once,
  // and its value read once.
  const std::map<std::string, EngineInformationItem*> items =
      mEngineInformation->getAllEngineInformationItems();
  TableCursor table(flatTable());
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

// An update runs on the engine information's delivery thread, where no
// caller could take an error: whatever ends its forwarding (a broken
// precondition, already reported; the platform or the sink raising) is traced
// here, so that it neither reaches the delivery thread nor keeps the next
// update from being forwarded.
void RemDFDSettings::update(const EngineInformationItem& item, unsigned,
                            const zel::lang::UpdateArguments&) {
  const InFlightGate::Pass pass(mGate);
  if (!pass) {
    return;
  }
  try {
    forwardUpdate(item);
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(REMDFDSETTINGS_FUNCTION(update)),
              "REM update not forwarded to the engine: %s", error.what());
  } catch (...) {
    VM_TRACE2(VM_SITE(REMDFDSETTINGS_FUNCTION(update)),
              "REM update not forwarded to the engine: %s",
              "an error that is not a std::exception");
  }
}

void RemDFDSettings::forwardUpdate(const EngineInformationItem& item) {
  const bool initialized = mInitialized;
  const int setValueMethod = item.getSetValueMethod();
  if (!initialized || setValueMethod == kSetValueMethodNotForwarded) {
    // The name and the value are asked only for the trace.
    if (::trace_enabled(2) != 0) {
      const std::string name = item.getName();
      diag::writeTrace(
          VM_SITE(REMDFDSETTINGS_FUNCTION(update)),
          ::dus_trc_msg(
              "Ignoring REM update [mInitialized=%d, SetValueMethod=%d, name=%s, value=%d]",
              initialized ? 1 : 0, setValueMethod, name.c_str(), item.getValue()));
    }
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
