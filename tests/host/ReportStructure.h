#pragma once

// Structure checks of the simulator's reports, as CI servers read them: the
// faults found, one a line, empty when there are none.

#include <string>
#include <vector>

namespace vm::host::test {

// JUnit XML in the common dialect (Jenkins, GitLab): counts and time on the
// root and every suite, the counts true to the cases; name, classname
// without a dot, file, line and time on every case; at most one <failure> or
// <error> a case, with a message and a type.
std::vector<std::string> junitFaults(const std::string& xml);

// The JSON report: the tool and its version, the run's start and time, the
// totals, and every scenario's cases with their outcome and time.
std::vector<std::string> reportJsonFaults(const std::string& json);

}  // namespace vm::host::test
