// The controller simulator: loads the module library as the framework does,
// runs scenarios against it on the platform stand-ins (the built-in sample
// when none is named), and prints what crosses each boundary.

#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "Colour.h"
#include "IsolatedRun.h"
#include "ModuleLoader.h"
#include "Operations.h"
#include "OutputFiles.h"
#include "OutputTargets.h"
#include "Report.h"
#include "Runner.h"
#include "SampleScenario.h"
#include "Scenario.h"
#include "ScenarioError.h"

namespace {

constexpr int kFailed = 1;
constexpr int kRefused = 2;
constexpr int kLowestTraceLevel = 1;
constexpr int kHighestTraceLevel = 9;
// A scenario run with a team's connector ends within this bound by default.
constexpr int kDefaultScenarioSeconds = 120;

// Shown as the footer of the help text; the numbers must stay in step with kFailed and kRefused.
constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0  every scenario passed\n"
    "  1  an expectation failed or a step raised unexpectedly\n"
    "  2  a file or an option was refused (nothing ran), or a report could not be written";

// Prints one line per operation, such as "name(a, b) -> result"; the arrow part is left out for an
// operation without a result.
void listOperations() {
  for (const auto& operation : vm::host::operations()) {
    std::cout << operation.name << '(';
    for (std::size_t i = 0; i < operation.parameters.size(); ++i) {
      std::cout << (i > 0 ? ", " : "") << operation.parameters[i];
    }
    std::cout << ')' << (operation.hasResult ? " -> result" : "") << '\n';
  }
}

// Keeps the order of the command line, which becomes the order of the runs. The result is never
// empty: with no file named it holds the built-in sample.
std::vector<vm::host::Scenario> loadAll(const std::vector<std::string>& files) {
  std::vector<vm::host::Scenario> scenarios;
  if (files.empty()) {
    scenarios.push_back(vm::host::parseScenario(vm::host::kSampleScenario, "<built-in sample>"));
  }
  for (const auto& file : files) {
    scenarios.push_back(file == "-" ? vm::host::loadScenarioStream(std::cin, "<stdin>")
                                    : vm::host::loadScenarioFile(file));
  }
  return scenarios;
}

bool stdoutIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stdout)) != 0;
#else
  return isatty(fileno(stdout)) != 0;
#endif
}

// The moment the run begins, as reports name it: ISO 8601 in UTC.
std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
#if defined(_WIN32)
  gmtime_s(&parts, &now);
#else
  gmtime_r(&now, &parts);
#endif
  char text[sizeof "2000-01-01T00:00:00Z"] = {};
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// Paths given on the command line; an empty one means that output was not asked for.
struct Outputs {
  std::string junit;
  std::string report;
  std::string record;
};

// Every output path is checked before anything runs, so that a run's results
// are not lost to a report that cannot be written after it.
void checkOutputs(const Outputs& outputs) {
  for (const auto* path : {&outputs.junit, &outputs.report, &outputs.record}) {
    if (!path->empty()) {
      vm::host::checkOutputTarget(*path);
    }
  }
}

// The library --module names is loaded once before anything runs: one that
// cannot be loaded is a refused option, not a failed run.
bool moduleLoads(const std::string& libraryPath) {
  try {
    const vm::host::ModuleLibrary library(libraryPath);
    return true;
  } catch (const std::exception& error) {
    std::cerr << "remaccess-host: refused: --module: " << error.what() << '\n';
    return false;
  }
}

void writeOutputs(const Outputs& outputs, const std::vector<vm::host::ScenarioRun>& runs,
                  const vm::host::RunInfo& info) {
  std::vector<vm::host::ScenarioReport> reports;
  reports.reserve(runs.size());
  for (const auto& run : runs) {
    reports.push_back(run.report);
  }
  if (!outputs.junit.empty()) {
    std::ostringstream text;
    vm::host::writeJUnit(text, reports, info);
    vm::host::writeOutputFile(outputs.junit, text.str());
  }
  if (!outputs.report.empty()) {
    vm::host::writeOutputFile(outputs.report, vm::host::reportJson(reports, info).dump(2) + "\n");
  }
  if (!outputs.record.empty()) {
    vm::host::writeOutputFile(outputs.record, vm::host::recordingText(runs.front().recording));
  }
}

// The command line as the run needs it.
struct CommandLine {
  vm::host::RunOptions options;
  std::vector<std::string> files;
  Outputs outputs;
  bool listOperations = false;
  int scenarioSeconds = kDefaultScenarioSeconds;  // the bound of each scenario with --connector
  // Set in a child process that runs one scenario for its parent: the
  // scenario's JSON report goes to this file, and no summary is printed.
  std::string isolatedReport;

  bool isolating() const { return !options.connectorPath.empty() && isolatedReport.empty(); }
};

// The options, or the exit code when reading them ends the program (help,
// the version, a refused option).
std::variant<CommandLine, int> parseCommandLine(int argc, char** argv) {
  CLI::App app{
      "remaccess-host: runs scenarios against the remote-access module, loaded as the "
      "controller's framework loads it. Without a scenario it runs the built-in sample."};
  app.footer(kExitCodes);
  app.set_version_flag("--version", std::string("remaccess-host ") + VM_HOST_VERSION + " (module " +
                                        VM_MODULE_FILE_NAME + ")");
  CommandLine line;
  line.options.libraryPath = vm::host::defaultModule(VM_MODULE_FILE_NAME, VM_MODULE_LIBRARY_DIR);
  std::vector<int> traceLevels;
  std::string colour = "auto";
  app.add_option("--trace-level", traceLevels,
                 "trace levels to show, 1 to 9 (repeatable or a list: 2,3; default 2)")
      ->delimiter(',')
      ->check(CLI::Range(kLowestTraceLevel, kHighestTraceLevel));
  app.add_flag("--quiet", line.options.quiet, "print only failures and the summary");
  app.add_option("--module", line.options.libraryPath, "the module library to load")
      ->capture_default_str();
  app.add_option("--color", colour,
                 "colour the timeline: auto (at a terminal, unless NO_COLOR holds a value), always "
                 "or never")
      ->check(CLI::IsMember(vm::host::colourChoices()))
      ->capture_default_str();
  app.add_option("--connector", line.options.connectorPath,
                 "run a team's connector library (libconnector.so, libconnector.dll) in place of "
                 "the scenario's: it is handed the access at start-up; each scenario runs in a "
                 "process of its own")
      ->type_name("FILE");
  app.add_option("--timeout", line.scenarioSeconds,
                 "with --connector: seconds a scenario may take before it is ended as hanging")
      ->check(CLI::Range(1, 86400))
      ->capture_default_str();
  app.add_option(vm::host::kIsolatedReportOption, line.isolatedReport)->group("");
  app.add_flag("--list-operations", line.listOperations,
               "list the IRemAccess operations a scenario can call");
  app.add_option("--junit", line.outputs.junit, "write a JUnit XML report to FILE")
      ->type_name("FILE");
  // --json is the name users reach for first; it is the same report.
  app.add_option("--report,--json", line.outputs.report, "write the report as JSON to FILE")
      ->type_name("FILE");
  app.add_option("--record", line.outputs.record,
                 "write the scenario back to FILE with every call result and sink call "
                 "observed as its expectations (one scenario)")
      ->type_name("FILE");
  app.add_option("SCENARIO", line.files, "scenario files (YAML); - reads one from standard input");
  // The options are the same on every system; on Windows CLI11 would also
  // take "/name" for an option and so refuse a scenario path that starts with
  // a slash.
  app.allow_windows_style_options(false);
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& success) {
    return app.exit(success);
  } catch (const CLI::ParseError& error) {
    app.exit(error);
    return kRefused;
  }
  if (!traceLevels.empty()) {
    line.options.traceLevels = std::set<int>(traceLevels.begin(), traceLevels.end());
  }
  line.options.colour = vm::host::colourWanted(colour, std::getenv("NO_COLOR"), stdoutIsTerminal());
  line.options.record = !line.outputs.record.empty();
  if (!line.isolatedReport.empty()) {
    line.outputs.report = line.isolatedReport;
    // The timeline up to a crash is not lost in a buffer.
    std::cout << std::unitbuf;
  }
  return line;
}

// A scenario whose process crashed, hung or wrote no report: its error, as
// the timeline tells a failed scenario.
void tellProcessEnd(const vm::host::ScenarioReport& report) {
  for (const auto& test : report.cases) {
    if (test.name == vm::host::kProcessCaseName) {
      std::cout << "  FAILED: " << report.fileName << ": " << test.failure << '\n';
    }
  }
}

// A team's connector runs each scenario from its file, in a process of its
// own: standard input cannot be read twice, and the library must be a file.
void checkConnector(const CommandLine& line) {
  if (!line.isolating()) {
    return;
  }
  for (const auto& file : line.files) {
    if (file == "-") {
      throw vm::host::ScenarioError(
          "--connector runs each scenario from its file; - (standard input) has none");
    }
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(line.options.connectorPath, error)) {
    throw vm::host::ScenarioError("--connector: " + line.options.connectorPath +
                                  ": expected a connector library file");
  }
}

// Runs the scenarios, each in turn, then writes the reports.
int runScenarios(const std::vector<vm::host::Scenario>& scenarios, const CommandLine& line) {
  vm::host::RunInfo info{VM_HOST_VERSION, utcNow(), 0};
  const auto started = std::chrono::steady_clock::now();
  vm::host::Timeline timeline(std::cout, line.options);
  vm::host::Tally total;
  std::vector<vm::host::ScenarioRun> runs;
  int failedScenarios = 0;
  for (const auto& scenario : scenarios) {
    if (line.isolating()) {
      runs.push_back(
          {vm::host::runIsolated(scenario, line.options, std::chrono::seconds(line.scenarioSeconds),
                                 line.outputs.record),
           YAML::Node()});
      tellProcessEnd(runs.back().report);
    } else {
      runs.push_back(vm::host::runScenario(scenario, line.options, timeline));
    }
    total += runs.back().report.tally;
    failedScenarios += runs.back().report.tally.failed() ? 1 : 0;
  }
  const int passedScenarios = static_cast<int>(runs.size()) - failedScenarios;
  // A child running one scenario for its parent leaves the summary to it.
  if (line.isolatedReport.empty()) {
    timeline.summary(passedScenarios, failedScenarios, total);
  }
  info.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // A report or the timeline that cannot be written (a full disk, a pipe
  // whose reader has gone) is told, with the summary, on standard error.
  std::string fault;
  try {
    // A scenario run in a process of its own has written its recording there.
    auto outputs = line.outputs;
    if (line.isolating()) {
      outputs.record.clear();
    }
    writeOutputs(outputs, runs, info);
  } catch (const vm::host::OutputError& error) {
    fault = error.what();
  }
  // The stream keeps no reason: errno has changed since its write failed.
  if (!std::cout.flush() && fault.empty()) {
    fault = "cannot write standard output";
  }
  if (!fault.empty()) {
    std::cerr << "remaccess-host: refused: " << fault << '\n';
    auto plain = line.options;
    plain.colour = false;
    vm::host::Timeline(std::cerr, plain).summary(passedScenarios, failedScenarios, total);
    return kRefused;
  }
  return total.failed() ? kFailed : 0;
}

// Every file, output path and the module are checked before anything runs.
int run(const CommandLine& line) {
  try {
    checkConnector(line);
    const auto scenarios = loadAll(line.files);
    if (line.options.record && scenarios.size() != 1) {
      std::cerr << "remaccess-host: refused: --record writes one scenario, " << scenarios.size()
                << " were named\n";
      return kRefused;
    }
    checkOutputs(line.outputs);
    if (!moduleLoads(line.options.libraryPath)) {
      return kRefused;
    }
    return runScenarios(scenarios, line);
  } catch (const vm::host::ScenarioError& error) {
    std::cerr << "remaccess-host: refused: " << error.what() << '\n';
    return kRefused;
  } catch (const vm::host::OutputError& error) {
    std::cerr << "remaccess-host: refused: " << error.what() << '\n';
    return kRefused;
  } catch (const std::exception& error) {
    std::cerr << "remaccess-host: " << error.what() << '\n';
    return kFailed;
  }
}

int run(int argc, char** argv) {
  auto parsed = parseCommandLine(argc, argv);
  if (const int* exitCode = std::get_if<int>(&parsed)) {
    return *exitCode;
  }
  const auto& line = std::get<CommandLine>(parsed);
  if (line.listOperations) {
    listOperations();
    return 0;
  }
  return run(line);
}

}  // namespace

// Whatever goes wrong before or after the scenarios run (locating the module,
// writing the report) is told, never let out of main.
int main(int argc, char** argv) {
#if !defined(_WIN32)
  // A pipe whose reader has gone fails its write (EPIPE), told like any other
  // write error, instead of ending the program without a word.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "remaccess-host: " << error.what() << '\n';
    return kFailed;
  }
}
