// The retired sink-driven objects: remembered as they leave their slot,
// settled by the next thread that may wait; the invariants are listed in
// retiredobjects.h.

#include "retiredobjects.h"

#include <algorithm>
#include <utility>

namespace zel::dvcprx::vosk_morvek {

void RetiredObjects::add(const std::shared_ptr<void>& object, InFlightGate& gate) {
  const std::lock_guard<std::mutex> guard(mMutex);
  mEntries.erase(std::remove_if(mEntries.begin(), mEntries.end(),
                                [](const Entry& entry) { return entry.object.expired(); }),
                 mEntries.end());
  mEntries.push_back(Entry{object, &gate});
}

void RetiredObjects::settle() {
  std::vector<Entry> entries;
  {
    const std::lock_guard<std::mutex> guard(mMutex);
    entries.swap(mEntries);
  }
  for (const Entry& entry : entries) {
    const std::shared_ptr<void> object = entry.object.lock();
    if (object) {
      entry.gate->retire(object, true);
    }
  }
}

}  // namespace zel::dvcprx::vosk_morvek
