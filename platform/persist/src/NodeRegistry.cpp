// The entries through which a handle finds its node of the model.
#include "NodeRegistry.h"

#include "Model.h"

namespace zel::ctlrsvc::persistlib::detail {

void NodeRegistry::add(Node& node) {
  if (mFree.empty()) {
    // The size before the append is the new entry's index: with three entries, 3 is pushed and
    // emplace_back then makes it valid.
    mFree.push_back(static_cast<std::uint32_t>(mEntries.size()));
    mEntries.emplace_back();
  }
  node.entry = mFree.back();
  mFree.pop_back();
  mEntries[node.entry] = {node.serial, &node};
}

void NodeRegistry::remove(const Node& node) {
  // Zeroing the serial makes find return null for the old key even before reuse; the vector keeps
  // its length, so other nodes' indices stay valid.
  mEntries[node.entry] = {};
  mFree.push_back(node.entry);
}

Node* NodeRegistry::find(const NodeKey& key) const {
  if (key.serial == 0 || key.entry >= mEntries.size()) {
    return nullptr;
  }
  const Entry& entry = mEntries[key.entry];
  return entry.serial == key.serial ? entry.node : nullptr;
}

}  // namespace zel::ctlrsvc::persistlib::detail
