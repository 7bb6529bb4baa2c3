#pragma once

// A scenario run in a process of its own, so that a connector that crashes or
// hangs ends that scenario alone, within its time bound.

#include <chrono>
#include <string>
#include <vector>

#include "Runner.h"

namespace vm::host {

// The hidden option through which the simulator runs itself for one scenario
// and writes that scenario's JSON report to a file.
constexpr const char* kIsolatedReportOption = "--isolated-report";

// The name of the error case of a scenario whose process did not end well.
constexpr const char* kProcessCaseName = "the scenario's process";

// Runs the scenario's file in a child process of this program, with the
// options, and waits for it at most bound. The child prints its own timeline;
// what it wrote to standard error is passed on after it ends. The report is
// the child's; a child that crashed, was still running at the bound (it is
// ended then) or wrote no report adds an error case saying so, with the last
// lines the child wrote to standard error (the connector's words).
ScenarioReport runIsolated(const Scenario& scenario, const RunOptions& options,
                           std::chrono::seconds bound, const std::string& recordFile);

// The report of the one scenario in a JSON report the simulator wrote.
ScenarioReport scenarioReportFromJson(const std::string& text);

}  // namespace vm::host
