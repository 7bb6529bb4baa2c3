// The controller simulator: loads the module library as the framework does,
// runs scenarios against it on the platform stand-ins (the built-in sample
// when none is named), and prints what crosses each boundary.

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "ModuleLoader.h"
#include "Operations.h"
#include "Runner.h"
#include "SampleScenario.h"
#include "Scenario.h"
#include "ScenarioError.h"

namespace {

constexpr int kFailed = 1;
constexpr int kRefused = 2;

void listOperations() {
  for (const auto& operation : vm::host::operations()) {
    std::cout << operation.name << '(';
    for (std::size_t i = 0; i < operation.parameters.size(); ++i) {
      std::cout << (i > 0 ? ", " : "") << operation.parameters[i];
    }
    std::cout << ')' << (operation.hasResult ? " -> result" : "") << '\n';
  }
}

std::vector<vm::host::Scenario> loadAll(const std::vector<std::string>& files) {
  std::vector<vm::host::Scenario> scenarios;
  if (files.empty()) {
    scenarios.push_back(vm::host::parseScenario(vm::host::kSampleScenario, "<built-in sample>"));
  }
  for (const auto& file : files) {
    scenarios.push_back(vm::host::loadScenarioFile(file));
  }
  return scenarios;
}

int run(int argc, char** argv) {
  CLI::App app{
      "remaccess-host: runs scenarios against the remote-access module, loaded as the "
      "controller's framework loads it. Without a scenario it runs the built-in sample."};
  vm::host::RunOptions options;
  options.libraryPath = vm::host::besideExecutable(VM_MODULE_FILE_NAME);
  std::vector<int> traceLevels;
  std::vector<std::string> files;
  bool list = false;
  app.add_option("--trace-level", traceLevels,
                 "trace levels to show (repeatable or a list: 2,3; default 2)")
      ->delimiter(',');
  app.add_flag("--quiet", options.quiet, "print only failures and the summary");
  app.add_option("--module", options.libraryPath, "the module library to load")
      ->capture_default_str();
  app.add_flag("--list-operations", list, "list the IRemAccess operations a scenario can call");
  app.add_option("SCENARIO", files, "scenario files (YAML)");
  // The options are the same on every system; on Windows CLI11 would also
  // take "/name" for an option and so refuse a scenario path that starts with
  // a slash.
  app.allow_windows_style_options(false);
  CLI11_PARSE(app, argc, argv);

  if (list) {
    listOperations();
    return 0;
  }
  if (!traceLevels.empty()) {
    options.traceLevels = std::set<int>(traceLevels.begin(), traceLevels.end());
  }
  try {
    const auto scenarios = loadAll(files);
    vm::host::Timeline timeline(std::cout, options);
    vm::host::Tally total;
    for (const auto& scenario : scenarios) {
      total += vm::host::runScenario(scenario, options, timeline);
    }
    timeline.summary(total);
    return total.failed() ? kFailed : 0;
  } catch (const vm::host::ScenarioError& error) {
    std::cerr << "remaccess-host: refused: " << error.what() << '\n';
    return kRefused;
  } catch (const std::exception& error) {
    std::cerr << "remaccess-host: " << error.what() << '\n';
    return kFailed;
  }
}

}  // namespace

// Whatever goes wrong before or after the scenarios run (locating the module,
// writing the report) is told, never let out of main.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "remaccess-host: " << error.what() << '\n';
    return kFailed;
  }
}
