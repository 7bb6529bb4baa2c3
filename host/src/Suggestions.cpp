// The nearest known name to a misspelt one ("did you mean ...?").
#include "Suggestions.h"

#include <algorithm>
#include <cctype>

#include "persist_control/ModelControl.h"
#include "persisttypes/PersistTypes.h"

namespace vm::host {

namespace {

// Resource type numbers stay below this in every model the module reads.
constexpr int kLastResourceType = 1024;

char folded(char character) {
  // The cast matters because tolower is undefined for negative values, which a plain char may
  // hold.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
}

// After round i, row[j] is the number of edits from the first i characters of one name to the
// first j of the other. "nmae" to "Name" gives 2: a swap counts as two replacements and case costs
// nothing.
std::size_t editDistance(const std::string& from, const std::string& to) {
  std::vector<std::size_t> row(to.size() + 1);
  for (std::size_t j = 0; j < row.size(); ++j) {
    row[j] = j;
  }
  for (std::size_t i = 1; i <= from.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= to.size(); ++j) {
      // Saved before it is overwritten, as the next column needs it as its diagonal.
      const std::size_t above = row[j];
      const bool same = folded(from[i - 1]) == folded(to[j - 1]);
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row.back();
}

}  // namespace

std::string suggestion(const std::string& unknown, const std::vector<std::string>& known) {
  const std::string* nearest = nullptr;
  // One above the edits allowed, since the comparison is strict: 4 characters allow 2 edits, 12
  // allow 4. On a tie the earlier name stays.
  std::size_t best = std::max<std::size_t>(2, unknown.size() / 3) + 1;
  for (const auto& name : known) {
    const auto distance = editDistance(unknown, name);
    if (distance < best) {
      best = distance;
      nearest = &name;
    }
  }
  return nearest == nullptr ? std::string() : "; did you mean \"" + *nearest + "\"?";
}

const std::vector<std::string>& attributeNames() {
  // Built once, on the first call, so the returned reference stays valid.
  static const std::vector<std::string> names{
#define VM_ATTRIBUTE_NAME(name, number) #name,
      VM_PERSIST_ATTRIBUTES(VM_ATTRIBUTE_NAME)
#undef VM_ATTRIBUTE_NAME
  };
  return names;
}

const std::vector<std::string>& resourceTypeNames() {
  static const std::vector<std::string> names = [] {
    namespace pcontrol = zel::ctlrsvc::persistlib::control;
    std::vector<std::string> found;
    for (int number = 0; number <= kLastResourceType; ++number) {
      const auto name = pcontrol::resourceTypeName(RemResourceTypeID{number});
      RemResourceTypeID type{};
      // Numbers are probed one by one, and a name is kept only if the lookup by name accepts it.
      if (pcontrol::resourceTypeFromName(name, type)) {
        found.push_back(name);
      }
    }
    return found;
  }();
  return names;
}

}  // namespace vm::host
