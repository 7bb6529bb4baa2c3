// The run's reports for CI: JUnit XML and JSON.
#include "Report.h"

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "Differences.h"

namespace vm::host {

// Turns finished scenario reports into two accounts of the same run: JUnit XML written to a stream
// and a JSON value handed back. Both pass file names, scenario and case names and failure texts
// through validText, and the XML then escapes them with xmlText. Test, failure and error counts
// are recounted from the cases by countsOf, while the step and expectation totals in the JSON are
// the scenarios' tallies added up. The reports are only read, and nothing is kept between calls.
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
        // The cast matters where char is signed: the bytes of a non-ASCII UTF-8 character would be
        // negative and dropped as control characters. From a coloured text only the escape byte
        // goes, so "[31m" stays; a carriage return is dropped too.
        if (static_cast<unsigned char>(character) >= 0x20 || character == '\n' ||
            character == '\t') {
          out += character;
        }
    }
  }
  return out;
}

// Failures and errors never overlap, so the passed cases are tests minus both.
struct CaseCounts {
  int tests = 0;
  int failures = 0;
  int errors = 0;

  CaseCounts& operator+=(const CaseCounts& other) {
    tests += other.tests;
    failures += other.failures;
    errors += other.errors;
    return *this;
  }
};

CaseCounts countsOf(const ScenarioReport& scenario) {
  CaseCounts counts;
  for (const auto& test : scenario.cases) {
    ++counts.tests;
    // A passed case counts as neither, whatever its error flag says. Three cases, one passed, one
    // unmet and one raised, give 3 tests, 1 failure and 1 error.
    counts.failures += !test.passed && !test.error ? 1 : 0;
    counts.errors += !test.passed && test.error ? 1 : 0;
  }
  return counts;
}

CaseCounts countsOf(const std::vector<ScenarioReport>& scenarios) {
  CaseCounts counts;
  for (const auto& scenario : scenarios) {
    counts += countsOf(scenario);
  }
  return counts;
}

// Seconds as JUnit writes them: a decimal number, to the millisecond.
std::string secondsText(double seconds) {
  std::ostringstream text;
  // Without fixed, a very short time could come out with an exponent; 0.00001 gives "0.000" and
  // 1.23456 gives "1.235".
  text << std::fixed << std::setprecision(3) << seconds;
  return text.str();
}

std::string countsAttributes(const CaseCounts& counts, double seconds) {
  // Starts with a space, because callers append it directly to a tag name or a closing quote.
  return " tests=\"" + std::to_string(counts.tests) + "\" failures=\"" +
         std::to_string(counts.failures) + "\" errors=\"" + std::to_string(counts.errors) +
         "\" time=\"" + secondsText(seconds) + "\"";
}

nlohmann::json tallyJson(int passed, int failed) {
  return {{"passed", passed}, {"failed", failed}};
}

const char* outcomeName(const CaseReport& test) {
  if (test.passed) {
    return "passed";
  }
  return test.error ? "error" : "failed";
}

// A failure text as valid UTF-8, which both report formats need.
std::string validText(const std::string& text) {
  // The round trip relies on oneLine giving back a complete JSON string: one that was cut or
  // decorated would make parse or get throw.
  const auto dumped = oneLine(nlohmann::json(text));
  return nlohmann::json::parse(dumped).get<std::string>();
}

}  // namespace

std::string className(const std::string& fileName) {
  const auto slash = fileName.find_last_of("/\\");
  auto name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  // A name that starts with its only dot keeps it here, so ".yaml" becomes "_yaml" rather than an
  // empty class name. "runs/a.b.yaml" loses its directory and extension and ends as "a_b".
  if (dot != std::string::npos && dot > 0) {
    name.erase(dot);
  }
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}

void writeJUnit(std::ostream& out, const std::vector<ScenarioReport>& scenarios,
                const RunInfo& run) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out << "<testsuites name=\"remaccess-host\"" << countsAttributes(countsOf(scenarios), run.seconds)
      << " timestamp=\"" << xmlText(run.startedAt) << "\">\n";
  for (const auto& scenario : scenarios) {
    const auto file = xmlText(validText(scenario.fileName));
    const auto classname = xmlText(validText(className(scenario.fileName)));
    out << "  <testsuite name=\"" << xmlText(validText(scenario.name)) << "\" file=\"" << file
        << "\"" << countsAttributes(countsOf(scenario), scenario.seconds) << ">\n";
    for (const auto& test : scenario.cases) {
      out << "    <testcase name=\"" << xmlText(validText(test.name)) << "\" classname=\""
          << classname << "\" file=\"" << file << "\" line=\"" << test.line << "\" time=\""
          << secondsText(test.seconds) << "\"";
      if (test.passed) {
        out << "/>\n";
        continue;
      }
      // Readers that tell a failure from an error by its type (Maven Surefire
      // does) need the attribute as well as the element's name.
      const char* element = test.error ? "error" : "failure";
      const char* type = test.error ? "StepError" : "ExpectationFailed";
      const auto failure = xmlText(validText(test.failure));
      // Cutting after the escaping is harmless, as no entity holds a line break. "expected:
      // 1\nactual:   2" gives the message "expected: 1", and a text of one line is taken whole;
      // the element's body keeps the full text.
      const auto firstLine = failure.substr(0, failure.find('\n'));
      out << ">\n      <" << element << " message=\"" << firstLine << "\" type=\"" << type << "\">"
          << failure << "</" << element << ">\n    </testcase>\n";
    }
    out << "  </testsuite>\n";
  }
  out << "</testsuites>\n";
}

nlohmann::json reportJson(const std::vector<ScenarioReport>& scenarios, const RunInfo& run) {
  // Made an array from the start, so that a run without scenarios gives [] and not null.
  nlohmann::json list = nlohmann::json::array();
  Tally total;
  int scenariosFailed = 0;
  for (const auto& scenario : scenarios) {
    nlohmann::json cases = nlohmann::json::array();
    for (const auto& test : scenario.cases) {
      nlohmann::json entry{{"name", validText(test.name)},
                           {"line", test.line},
                           {"passed", test.passed},
                           {"outcome", outcomeName(test)},
                           {"seconds", test.seconds}};
      // A passed case has no "failure" key at all, so readers must not expect one.
      if (!test.passed) {
        entry["failure"] = validText(test.failure);
      }
      cases.push_back(entry);
    }
    total += scenario.tally;
    // Whether a scenario failed is decided by its tally, not by its cases.
    scenariosFailed += scenario.tally.failed() ? 1 : 0;
    list.push_back({{"file", validText(scenario.fileName)},
                    {"name", validText(scenario.name)},
                    {"passed", !scenario.tally.failed()},
                    {"seconds", scenario.seconds},
                    {"steps", tallyJson(scenario.tally.stepsPassed, scenario.tally.stepsFailed)},
                    {"expectations", tallyJson(scenario.tally.expectationsPassed,
                                               scenario.tally.expectationsFailed)},
                    {"cases", cases}});
  }
  const auto counts = countsOf(scenarios);
  // Of 5 scenarios with 2 failed, the totals say 3 passed and 2 failed.
  const int scenarioCount = static_cast<int>(scenarios.size());
  return {{"tool", {{"name", "remaccess-host"}, {"version", run.version}}},
          {"startedAt", run.startedAt},
          {"seconds", run.seconds},
          {"totals",
           {{"passed", !total.failed()},
            {"scenarios", tallyJson(scenarioCount - scenariosFailed, scenariosFailed)},
            {"steps", tallyJson(total.stepsPassed, total.stepsFailed)},
            {"expectations", tallyJson(total.expectationsPassed, total.expectationsFailed)},
            {"cases",
             {{"tests", counts.tests}, {"failures", counts.failures}, {"errors", counts.errors}}}}},
          {"scenarios", list}};
}

}  // namespace vm::host
