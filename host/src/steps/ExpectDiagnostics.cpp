// expect-diagnostics and expect-no-diagnostics: the diagnostics records
// since the last check, matched by patterns.

#include <algorithm>
#include <iterator>
#include <optional>

#include "dmldus_control/DusControl.h"
#include "steps/StepKit.h"

namespace vm::host {

namespace dcontrol = dml::dus::control;

namespace {

// A diagnostics record as a scenario describes it; unset fields match anything.
struct RecordPattern {
  // Each field is optional so that "not given" stays distinct from a given 0 or empty text, which
  // must match exactly.
  std::optional<dcontrol::RecordKind> kind;
  std::optional<int> level;
  std::optional<std::string> message;
  std::optional<std::string> function;
  std::optional<std::string> component;

  // Every field that is set must match, so an empty pattern accepts any record. Message and
  // component are compared whole, not as substrings; only the function has a looser rule.
  bool matches(const Record& record) const {
    // Accepts the full name or its last part after "::". The name "Bar" matches "Foo::Bar" but not
    // "FooBar", where the two characters before the suffix are "oo". The length test keeps both
    // offsets from dropping below zero. This reads the optional, so it may be called only when
    // function is set.
    const auto functionMatches = [&]() {
      const auto& name = *function;
      const auto& actual = record.function;
      return actual == name ||
             (actual.size() > name.size() + 2 &&
              actual.compare(actual.size() - name.size(), name.size(), name) == 0 &&
              actual.compare(actual.size() - name.size() - 2, 2, "::") == 0);
    };
    return (!kind || *kind == record.kind) && (!level || *level == record.level) &&
           (!message || *message == record.message) && (!function || functionMatches()) &&
           (!component || *component == record.component);
  }

  // Lists only the fields that are set, for the expectation texts; an empty pattern reads "{}".
  std::string describe() const {
    std::string text;
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (kind) add(std::string("kind ") + dcontrol::kindName(*kind));
    if (level) add("level " + std::to_string(*level));
    if (function) add("function " + *function);
    if (component) add("component " + *component);
    if (message) add("message \"" + *message + "\"");
    return "{" + text + "}";
  }
};

RecordPattern decodeRecordPattern(const YAML::Node& node) {
  requireMap(node, "a record pattern {kind, level, message, function, component}");
  allowOnly(node, {"kind", "level", "message", "function", "component"}, "a record pattern");
  RecordPattern pattern;
  if (node["kind"]) {
    // A kind that is a list or map becomes an empty string and ends in the same refusal as an
    // unknown word.
    const auto kind = node["kind"].IsScalar() ? node["kind"].Scalar() : std::string();
    if (kind == "trace") {
      pattern.kind = dcontrol::RecordKind::Trace;
    } else if (kind == "event") {
      pattern.kind = dcontrol::RecordKind::Event;
    } else if (kind == "fatal") {
      pattern.kind = dcontrol::RecordKind::Fatal;
    } else {
      throw NodeError(node["kind"], "expected a record kind: trace, event or fatal");
    }
  }
  if (node["level"]) pattern.level = Codec<int>::decode(node["level"]);
  if (node["message"]) pattern.message = Codec<std::string>::decode(node["message"]);
  if (node["function"]) pattern.function = Codec<std::string>::decode(node["function"]);
  if (node["component"]) pattern.component = Codec<std::string>::decode(node["component"]);
  return pattern;
}

// A single pattern may stand without a list around it. An empty list gives no patterns, and the
// steps then still take the records but check nothing.
std::vector<RecordPattern> decodeRecordPatterns(const YAML::Node& body) {
  std::vector<RecordPattern> patterns;
  if (body.IsSequence()) {
    for (const auto& item : body) {
      patterns.push_back(decodeRecordPattern(item));
    }
  } else {
    patterns.push_back(decodeRecordPattern(body));
  }
  return patterns;
}

std::string describeRecords(const std::vector<Record>& records) {
  if (records.empty()) {
    return "no records";
  }
  std::string text;
  for (const auto& record : records) {
    // The line break and indent put each record on a line of its own below the expectation.
    text += "\n            " + dcontrol::describe(record);
  }
  return text;
}

// Looks for the patterns as an ordered subsequence; other records may lie between the matches.
// With records A, B, C the patterns A, C pass, while C, A fail, because the search for A starts
// after C.
Built buildExpectDiagnostics(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const auto patterns = decodeRecordPatterns(body);
  return {"expect-diagnostics (" + std::to_string(patterns.size()) + ")",
          [patterns](IWorld& world, StepOutcome& outcome) {
            // Both steps draw on takeRecords, so a check that follows another sees only the
            // records that came in between.
            const auto records = world.takeRecords();
            auto next = records.begin();
            for (const auto& pattern : patterns) {
              next = std::find_if(next, records.end(),
                                  [&](const Record& record) { return pattern.matches(record); });
              const bool found = next != records.end();
              outcome.expectation(found, "a record " + pattern.describe() + " (in this order)",
                                  describeRecords(records));
              // Stops at the first pattern not found: next is then the end iterator and must not
              // be advanced.
              if (!found) {
                return;
              }
              // Moves past the match so that one record cannot satisfy two patterns.
              ++next;
            }
          }};
}

// Checks each pattern against all the records taken, independent of order, and reports each as an
// expectation of its own. A failure lists only the records that matched, not the whole set.
Built buildExpectNoDiagnostics(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const auto patterns = decodeRecordPatterns(body);
  return {"expect-no-diagnostics (" + std::to_string(patterns.size()) + ")",
          [patterns](IWorld& world, StepOutcome& outcome) {
            const auto records = world.takeRecords();
            for (const auto& pattern : patterns) {
              std::vector<Record> matching;
              std::copy_if(records.begin(), records.end(), std::back_inserter(matching),
                           [&](const Record& record) { return pattern.matches(record); });
              outcome.expectation(matching.empty(), "no record " + pattern.describe(),
                                  describeRecords(matching));
            }
          }};
}

}  // namespace

StepKind expectDiagnosticsStep() { return {"expect-diagnostics", {}, buildExpectDiagnostics}; }

StepKind expectNoDiagnosticsStep() {
  return {"expect-no-diagnostics", {}, buildExpectNoDiagnostics};
}

}  // namespace vm::host
