// Structure checks of the JUnit and JSON reports, shared by the report tests
// and the check of the reports the build's scenario runs write.

#include "ReportStructure.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

namespace vm::host::test {

namespace pt = boost::property_tree;

namespace {

class Faults {
 public:
  void add(const std::string& where, const std::string& what) {
    mList.push_back(where + ": " + what);
  }
  std::vector<std::string> list() const { return mList; }

 private:
  std::vector<std::string> mList;
};

std::optional<std::string> attribute(const pt::ptree& element, const std::string& name) {
  const auto found = element.get_optional<std::string>("<xmlattr>." + name);
  return found ? std::optional<std::string>(*found) : std::nullopt;
}

bool isCount(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool isSeconds(const std::string& text) {
  std::istringstream in(text);
  double seconds = -1;
  in >> seconds;
  return !in.fail() && in.eof() && seconds >= 0;
}

struct Counts {
  int tests = 0;
  int failures = 0;
  int errors = 0;
};

// The counts and time an element states, checked against those of its cases.
void checkCounts(const pt::ptree& element, const std::string& where, const Counts& counted,
                 Faults& faults) {
  const std::pair<const char*, int> stated[] = {
      {"tests", counted.tests}, {"failures", counted.failures}, {"errors", counted.errors}};
  for (const auto& [name, count] : stated) {
    const auto text = attribute(element, name);
    if (!text || !isCount(*text)) {
      faults.add(where, std::string("no count ") + name);
    } else if (std::stoi(*text) != count) {
      faults.add(where, std::string(name) + "=" + *text + ", counted " + std::to_string(count));
    }
  }
  const auto time = attribute(element, "time");
  if (!time || !isSeconds(*time)) {
    faults.add(where, "no time in seconds");
  }
}

void checkCase(const pt::ptree& testcase, const std::string& where, Counts& counts,
               Faults& faults) {
  ++counts.tests;
  for (const char* name : {"name", "classname", "file"}) {
    if (!attribute(testcase, name) || attribute(testcase, name)->empty()) {
      faults.add(where, std::string("no ") + name);
    }
  }
  if (attribute(testcase, "classname").value_or("").find('.') != std::string::npos) {
    faults.add(where, "a dot in the classname " + *attribute(testcase, "classname"));
  }
  const auto line = attribute(testcase, "line");
  if (!line || !isCount(*line)) {
    faults.add(where, "no line");
  }
  const auto time = attribute(testcase, "time");
  if (!time || !isSeconds(*time)) {
    faults.add(where, "no time in seconds");
  }
  int outcomes = 0;
  for (const auto& [name, child] : testcase) {
    if (name != "failure" && name != "error") {
      continue;
    }
    ++outcomes;
    ++(name == "failure" ? counts.failures : counts.errors);
    if (!attribute(child, "message")) {
      faults.add(where, "a " + name + " without a message");
    }
    // Maven Surefire reads a failure or an error without a type as passed.
    if (attribute(child, "type").value_or("").empty()) {
      faults.add(where, "a " + name + " without a type");
    }
  }
  if (outcomes > 1) {
    faults.add(where, "more than one failure or error");
  }
}

}  // namespace

std::vector<std::string> junitFaults(const std::string& xml) {
  Faults faults;
  pt::ptree document;
  try {
    std::istringstream in(xml);
    pt::read_xml(in, document);
  } catch (const pt::xml_parser_error& error) {
    faults.add("document", std::string("not XML: ") + error.what());
    return faults.list();
  }
  const auto root = document.get_child_optional("testsuites");
  if (!root) {
    faults.add("document", "no <testsuites>");
    return faults.list();
  }
  Counts total;
  int suiteIndex = 0;
  for (const auto& [name, suite] : *root) {
    if (name != "testsuite") {
      continue;
    }
    const auto suiteName = "testsuite " + std::to_string(++suiteIndex);
    if (!attribute(suite, "name")) {
      faults.add(suiteName, "no name");
    }
    Counts counts;
    int caseIndex = 0;
    for (const auto& [childName, testcase] : suite) {
      if (childName == "testcase") {
        checkCase(testcase, suiteName + ", testcase " + std::to_string(++caseIndex), counts,
                  faults);
      }
    }
    checkCounts(suite, suiteName, counts, faults);
    total.tests += counts.tests;
    total.failures += counts.failures;
    total.errors += counts.errors;
  }
  checkCounts(*root, "testsuites", total, faults);
  return faults.list();
}

std::vector<std::string> reportJsonFaults(const std::string& json) {
  Faults faults;
  const auto report = nlohmann::json::parse(json, nullptr, false);
  if (report.is_discarded()) {
    faults.add("document", "not JSON");
    return faults.list();
  }
  const auto require = [&](const nlohmann::json& value, const char* pointer, auto isKind,
                           const std::string& where) {
    const nlohmann::json::json_pointer place(pointer);
    if (!value.contains(place) || !isKind(value.at(place))) {
      faults.add(where, std::string("no ") + pointer);
    }
  };
  const auto isString = [](const nlohmann::json& value) { return value.is_string(); };
  const auto isNumber = [](const nlohmann::json& value) { return value.is_number(); };
  const auto isBoolean = [](const nlohmann::json& value) { return value.is_boolean(); };
  const auto isArray = [](const nlohmann::json& value) { return value.is_array(); };
  require(report, "/tool/name", isString, "report");
  require(report, "/tool/version", isString, "report");
  require(report, "/startedAt", isString, "report");
  require(report, "/seconds", isNumber, "report");
  require(report, "/totals/passed", isBoolean, "report");
  for (const char* pointer :
       {"/totals/scenarios/passed", "/totals/scenarios/failed", "/totals/steps/passed",
        "/totals/steps/failed", "/totals/expectations/passed", "/totals/expectations/failed",
        "/totals/cases/tests", "/totals/cases/failures", "/totals/cases/errors"}) {
    require(report, pointer, isNumber, "report");
  }
  require(report, "/scenarios", isArray, "report");
  if (!report.contains("scenarios") || !report["scenarios"].is_array()) {
    return faults.list();
  }
  int scenarioIndex = 0;
  for (const auto& scenario : report["scenarios"]) {
    const auto where = "scenario " + std::to_string(++scenarioIndex);
    require(scenario, "/file", isString, where);
    require(scenario, "/name", isString, where);
    require(scenario, "/passed", isBoolean, where);
    require(scenario, "/seconds", isNumber, where);
    require(scenario, "/cases", isArray, where);
    int caseIndex = 0;
    for (const auto& test : scenario.value("cases", nlohmann::json::array())) {
      const auto caseWhere = where + ", case " + std::to_string(++caseIndex);
      require(test, "/name", isString, caseWhere);
      require(test, "/line", isNumber, caseWhere);
      require(test, "/passed", isBoolean, caseWhere);
      require(test, "/outcome", isString, caseWhere);
      require(test, "/seconds", isNumber, caseWhere);
    }
  }
  return faults.list();
}

}  // namespace vm::host::test
