#pragma once

// The registry of the model's nodes, through which a handle finds its node
// without a search.

#include <cstdint>
#include <vector>

#include "persistlib/Resource.h"

namespace zel::ctlrsvc::persistlib::detail {

struct Node;

// The nodes of the model, each in an entry that also holds its serial, so
// that a handle finds its node by the entry's place without a search. An
// entry a node has left is given to a later node; its serial differs, so a
// handle to the earlier node finds nothing there. The caller holds the model
// lock (the write lock to add or remove).
class NodeRegistry {
 public:
  // Gives the node an entry and records its place in the node.
  void add(Node& node);
  void remove(const Node& node);
  // Null when the key names no node of the model.
  Node* find(const NodeKey& key) const;

 private:
  struct Entry {
    std::uint64_t serial = 0;  // 0: free
    Node* node = nullptr;
  };

  std::vector<Entry> mEntries;
  std::vector<std::uint32_t> mFree;
};

}  // namespace zel::ctlrsvc::persistlib::detail
