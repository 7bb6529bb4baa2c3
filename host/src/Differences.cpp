// Field-by-field differences between an expected and an actual value.
#include "Differences.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace vm::host {

// Recursive, once a level, and bounded so: a scenario's YAML is refused
// before its tree is built when it nests more than kMaxYamlNesting (256)
// deep (YamlChecks.h), and the values compared are written by the codecs,
// whose shapes (a map of trays with their media, a list of sink calls) nest
// a few levels at most.
nlohmann::json textTree(const YAML::Node& node) {
  if (node.IsMap()) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& entry : node) {
      object[entry.first.Scalar()] = textTree(entry.second);
    }
    return object;
  }
  if (node.IsSequence()) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& item : node) {
      array.push_back(textTree(item));
    }
    return array;
  }
  if (node.IsScalar()) {
    return node.Scalar();
  }
  // A null or undefined node becomes JSON null, which differs from an empty text.
  return nullptr;
}

std::string oneLine(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

using Json = nlohmann::json;

// Lists longer than this (entries on one side times the other, once their
// common start and end are set aside) are compared by position: the
// alignment's table stays within a few megabytes.
constexpr std::size_t kAlignmentBudget = 1000000;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool structured(const Json& value) { return value.is_object() || value.is_array(); }

// One place still to compare; a side that is null is missing there.
struct Pending {
  std::string path;
  const Json* expected;
  const Json* actual;
};

// A key as a JSON pointer writes it.
std::string pointerToken(const std::string& key) {
  std::string token;
  for (const char character : key) {
    token += character == '~'   ? std::string("~0")
             : character == '/' ? std::string("~1")
                                : std::string(1, character);
  }
  return token;
}

// The entries of two lists paired up: equal entries matched by a longest
// common subsequence, and between two matches the entries left over paired
// in order, those without a partner inserted or removed. kNone marks the
// missing side.
using Alignment = std::vector<std::pair<std::size_t, std::size_t>>;

void pairGap(std::size_t fromExpected, std::size_t toExpected, std::size_t fromActual,
             std::size_t toActual, Alignment& alignment) {
  while (fromExpected < toExpected || fromActual < toActual) {
    alignment.emplace_back(fromExpected < toExpected ? fromExpected++ : kNone,
                           fromActual < toActual ? fromActual++ : kNone);
  }
}

Alignment align(const Json& expected, const Json& actual) {
  const std::size_t n = expected.size();
  const std::size_t m = actual.size();
  std::size_t head = 0;
  while (head < n && head < m && expected[head] == actual[head]) {
    ++head;
  }
  std::size_t tail = 0;
  while (tail < n - head && tail < m - head && expected[n - 1 - tail] == actual[m - 1 - tail]) {
    ++tail;
  }
  Alignment alignment;
  for (std::size_t i = 0; i < head; ++i) {
    alignment.emplace_back(i, i);
  }
  const std::size_t rows = n - head - tail;
  const std::size_t columns = m - head - tail;
  if (rows * columns > kAlignmentBudget) {
    pairGap(head, head + rows, head, head + columns, alignment);
  } else {
    // common[i][j]: the longest common subsequence of the entries from i and j on.
    std::vector<std::vector<std::uint32_t>> common(rows + 1,
                                                   std::vector<std::uint32_t>(columns + 1, 0));
    for (std::size_t i = rows; i-- > 0;) {
      for (std::size_t j = columns; j-- > 0;) {
        common[i][j] = expected[head + i] == actual[head + j]
                           ? common[i + 1][j + 1] + 1
                           : std::max(common[i + 1][j], common[i][j + 1]);
      }
    }
    std::size_t i = 0;
    std::size_t j = 0;
    std::size_t gapI = 0;
    std::size_t gapJ = 0;
    while (i < rows && j < columns) {
      if (expected[head + i] == actual[head + j]) {
        pairGap(head + gapI, head + i, head + gapJ, head + j, alignment);
        alignment.emplace_back(head + i, head + j);
        gapI = ++i;
        gapJ = ++j;
      } else if (common[i + 1][j] >= common[i][j + 1]) {
        ++i;
      } else {
        ++j;
      }
    }
    pairGap(head + gapI, head + rows, head + gapJ, head + columns, alignment);
  }
  for (std::size_t k = 0; k < tail; ++k) {
    alignment.emplace_back(n - tail + k, m - tail + k);
  }
  return alignment;
}

// The places under two maps or two lists, in order.
std::vector<Pending> children(const Pending& at) {
  std::vector<Pending> places;
  const auto& expected = *at.expected;
  const auto& actual = *at.actual;
  if (expected.is_object()) {
    auto left = expected.begin();
    auto right = actual.begin();
    while (left != expected.end() || right != actual.end()) {
      const bool takeLeft =
          right == actual.end() || (left != expected.end() && left.key() <= right.key());
      const bool takeRight =
          left == expected.end() || (right != actual.end() && right.key() <= left.key());
      const auto& key = takeLeft ? left.key() : right.key();
      places.push_back({at.path + "/" + pointerToken(key), takeLeft ? &left.value() : nullptr,
                        takeRight ? &right.value() : nullptr});
      left = takeLeft ? std::next(left) : left;
      right = takeRight ? std::next(right) : right;
    }
    return places;
  }
  for (const auto& [i, j] : align(expected, actual)) {
    places.push_back({at.path + "/" + std::to_string(i != kNone ? i : j),
                      i != kNone ? &expected[i] : nullptr, j != kNone ? &actual[j] : nullptr});
  }
  return places;
}

std::string sideText(const Json* value) {
  return value != nullptr ? oneLine(*value) : std::string("missing");
}

}  // namespace

// A walk with a stack of its own: the values come from scenarios and from the
// module, and nest as deep as they like.
std::vector<std::string> differences(const YAML::Node& expected, const YAML::Node& actual) {
  const auto before = textTree(expected);
  const auto after = textTree(actual);
  if (!structured(before) || !structured(after)) {
    return {};
  }
  std::vector<std::string> lines;
  std::vector<Pending> stack{{"", &before, &after}};
  while (!stack.empty()) {
    const auto at = stack.back();
    stack.pop_back();
    if (at.expected != nullptr && at.actual != nullptr && *at.expected == *at.actual) {
      continue;
    }
    const bool sameKind = at.expected != nullptr && at.actual != nullptr &&
                          structured(*at.expected) && at.expected->type() == at.actual->type();
    if (!sameKind) {
      lines.push_back((at.path.empty() ? std::string("/") : at.path) + ": expected " +
                      sideText(at.expected) + ", actual " + sideText(at.actual));
      continue;
    }
    const auto under = children(at);
    stack.insert(stack.end(), under.rbegin(), under.rend());
  }
  return lines;
}

}  // namespace vm::host
