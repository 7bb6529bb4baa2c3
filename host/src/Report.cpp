/*
 * Adds up tallies and writes scenario reports as JUnit XML or JSON. Both writers walk the
 * scenarios and their cases in the order given and pass names and failure texts through validText
 * first; the XML writer then escapes them with xmlText. JUnit counts come from the cases, whereas
 * the JSON step and expectation counts come from the tally.
 */
#include "Report.h"

#include <ostream>

#include "Differences.h"

namespace vm::host {

Tally& Tally::operator+=(const Tally& other) {
  stepsPassed += other.stepsPassed;
  stepsFailed += other.stepsFailed;
  expectationsPassed += other.expectationsPassed;
  expectationsFailed += other.expectationsFailed;
  return *this;
}

namespace {

// XML 1.0 has no form for most control characters: they are left out.
std::string xmlText(const std::string& text) {
  std::string out;
  for (const char character : text) {
    switch (character) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // The cast matters where char is signed: bytes of a multi-byte UTF-8 character would be
        // negative there and get dropped. An escape sequence such as ESC[31m loses its ESC and
        // stays as [31m.
        if (static_cast<unsigned char>(character) >= 0x20 || character == '\n' ||
            character == '\t') {
          out += character;
        }
    }
  }
  return out;
}

// Counts failed cases, not steps: one step with two unmet expectations counts as two.
int failures(const ScenarioReport& scenario) {
  int count = 0;
  for (const auto& test : scenario.cases) {
    count += test.passed ? 0 : 1;
  }
  return count;
}

// A failure text as valid UTF-8, which both report formats need.
std::string validText(const std::string& text) {
  // Goes out to JSON text and back, so this relies on oneLine giving text that parses as one JSON
  // string. The parse undoes the escapes, and line breaks in the text survive.
  const auto dumped = oneLine(nlohmann::json(text));
  return nlohmann::json::parse(dumped).get<std::string>();
}

}  // namespace

void writeJUnit(std::ostream& out, const std::vector<ScenarioReport>& scenarios) {
  // The root element carries the totals, so they are added up before anything is written.
  int tests = 0;
  int failed = 0;
  for (const auto& scenario : scenarios) {
    tests += static_cast<int>(scenario.cases.size());
    failed += failures(scenario);
  }
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out << "<testsuites name=\"remaccess-host\" tests=\"" << tests << "\" failures=\"" << failed
      << "\">\n";
  for (const auto& scenario : scenarios) {
    out << "  <testsuite name=\"" << xmlText(validText(scenario.name)) << "\" file=\""
        << xmlText(validText(scenario.fileName)) << "\" tests=\"" << scenario.cases.size()
        << "\" failures=\"" << failures(scenario) << "\" errors=\"0\">\n";
    for (const auto& test : scenario.cases) {
      out << "    <testcase name=\"" << xmlText(validText(test.name)) << "\" classname=\""
          << xmlText(validText(scenario.fileName)) << "\"";
      if (test.line > 0) {
        out << " line=\"" << test.line << "\"";
      }
      if (test.passed) {
        out << "/>\n";
        continue;
      }
      const auto failure = xmlText(validText(test.failure));
      // The attribute gets the first line and the element body the whole text. Text without a line
      // break is taken whole, as npos then serves as the length. Cutting after the escaping cannot
      // split an entity, since none contains a line break.
      const auto firstLine = failure.substr(0, failure.find('\n'));
      out << ">\n      <failure message=\"" << firstLine << "\">" << failure
          << "</failure>\n    </testcase>\n";
    }
    out << "  </testsuite>\n";
  }
  out << "</testsuites>\n";
}

nlohmann::json reportJson(const std::vector<ScenarioReport>& scenarios) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& scenario : scenarios) {
    nlohmann::json cases = nlohmann::json::array();
    for (const auto& test : scenario.cases) {
      nlohmann::json entry{
          {"name", validText(test.name)}, {"line", test.line}, {"passed", test.passed}};
      // The key is absent from a passed case, so readers must test "passed" first.
      if (!test.passed) {
        entry["failure"] = validText(test.failure);
      }
      cases.push_back(entry);
    }
    list.push_back(
        {{"file", validText(scenario.fileName)},
         {"name", validText(scenario.name)},
         {"passed", !scenario.tally.failed()},
         {"steps",
          {{"passed", scenario.tally.stepsPassed}, {"failed", scenario.tally.stepsFailed}}},
         {"expectations",
          {{"passed", scenario.tally.expectationsPassed},
           {"failed", scenario.tally.expectationsFailed}}},
         {"cases", cases}});
  }
  return {{"scenarios", list}};
}

}  // namespace vm::host
