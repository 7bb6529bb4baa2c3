// Running one scenario in a child process of the simulator and reading its
// report back.
#include "IsolatedRun.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "ModuleLoader.h"

namespace vm::host {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kErrorLinesShown = 20;

// A fresh folder of the run's own for the child's report and its standard
// error; create_directory refuses a name already taken.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && mPath.empty(); ++attempt) {
      auto candidate =
          fs::temp_directory_path() / ("remaccess-host-run-" + std::to_string(random()));
      if (fs::create_directory(candidate)) {
        fs::permissions(candidate, fs::perms::owner_all);
        mPath = candidate;
      }
    }
    if (mPath.empty()) {
      throw std::runtime_error("cannot create a folder in " + fs::temp_directory_path().string());
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(mPath, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string file(const char* name) const { return (mPath / name).string(); }

 private:
  fs::path mPath;
};

std::string contentsOf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The last lines of a text.
std::string lastLines(const std::string& text, std::size_t count) {
  std::size_t start = text.size();
  while (start > 0 && text[start - 1] == '\n') {
    --start;
  }
  const std::size_t end = start;
  for (std::size_t lines = 0; start > 0; --start) {
    if (text[start - 1] == '\n' && ++lines == count) {
      break;
    }
  }
  return text.substr(start, end - start);
}

std::vector<std::string> childArguments(const Scenario& scenario, const RunOptions& options,
                                        const std::string& reportFile,
                                        const std::string& recordFile) {
  std::vector<std::string> arguments{
      "--module", options.libraryPath, "--connector", options.connectorPath, kIsolatedReportOption,
      reportFile};
  std::string levels;
  for (const int level : options.traceLevels) {
    levels += (levels.empty() ? "" : ",") + std::to_string(level);
  }
  if (!levels.empty()) {
    arguments.insert(arguments.end(), {"--trace-level", levels});
  }
  if (options.quiet) {
    arguments.emplace_back("--quiet");
  }
  arguments.emplace_back(options.colour ? "--color=always" : "--color=never");
  if (!recordFile.empty()) {
    arguments.insert(arguments.end(), {"--record", recordFile});
  }
  arguments.push_back(scenario.fileName);
  return arguments;
}

std::string endText(const ChildEnd& end, std::chrono::seconds bound) {
  switch (end.kind) {
    case ChildEnd::Kind::TimedOut:
      return "the scenario did not end within " + std::to_string(bound.count()) +
             " s (the connector or the module hangs); its process was ended";
    case ChildEnd::Kind::Crashed:
      return "the scenario's process crashed (" + crashText(end.code) +
             "): the connector or the module";
    case ChildEnd::Kind::Exited:
      break;
  }
  return "the scenario's process ended with exit code " + std::to_string(end.code) +
         " and no report";
}

}  // namespace

ScenarioReport scenarioReportFromJson(const std::string& text) {
  const auto json = nlohmann::json::parse(text);
  const auto& scenario = json.at("scenarios").at(0);
  ScenarioReport report;
  report.fileName = scenario.at("file").get<std::string>();
  report.name = scenario.at("name").get<std::string>();
  report.seconds = scenario.at("seconds").get<double>();
  report.tally.stepsPassed = scenario.at("steps").at("passed").get<int>();
  report.tally.stepsFailed = scenario.at("steps").at("failed").get<int>();
  report.tally.expectationsPassed = scenario.at("expectations").at("passed").get<int>();
  report.tally.expectationsFailed = scenario.at("expectations").at("failed").get<int>();
  for (const auto& entry : scenario.at("cases")) {
    CaseReport test;
    test.name = entry.at("name").get<std::string>();
    test.line = entry.at("line").get<int>();
    test.passed = entry.at("passed").get<bool>();
    test.error = entry.at("outcome").get<std::string>() == "error";
    test.failure = entry.value("failure", std::string());
    test.seconds = entry.at("seconds").get<double>();
    report.cases.push_back(std::move(test));
  }
  return report;
}

ScenarioReport runIsolated(const Scenario& scenario, const RunOptions& options,
                           std::chrono::seconds bound, const std::string& recordFile) {
  const ScratchFolder folder;
  const auto reportFile = folder.file("report.json");
  const auto errorFile = folder.file("stderr.txt");
  const auto started = std::chrono::steady_clock::now();
  const auto end =
      runChild(executablePath(), childArguments(scenario, options, reportFile, recordFile),
               errorFile, std::chrono::duration_cast<std::chrono::milliseconds>(bound));
  const auto errors = contentsOf(errorFile);
  std::cerr << errors << std::flush;
  ScenarioReport report;
  report.fileName = scenario.fileName;
  report.name = scenario.name;
  bool reported = false;
  if (fs::exists(reportFile)) {
    try {
      report = scenarioReportFromJson(contentsOf(reportFile));
      reported = true;
    } catch (const std::exception&) {
      // a report cut short: told below as no report
    }
  }
  if (reported && end.kind == ChildEnd::Kind::Exited) {
    return report;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  auto text = endText(end, bound);
  const auto words = lastLines(errors, kErrorLinesShown);
  if (!words.empty()) {
    text += "\n" + words;
  }
  report.cases.push_back({kProcessCaseName, 0, false, text, true, seconds});
  ++report.tally.stepsFailed;
  report.seconds = seconds;
  return report;
}

}  // namespace vm::host
