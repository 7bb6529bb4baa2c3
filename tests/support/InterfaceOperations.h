// The connector interface's operations as IRemAccess.h declares them: the
// one list that the simulator's table, the reliability page and the fault
// lists are checked against.
#pragma once

#include <string>
#include <vector>

namespace vm::test {

// The names of IRemAccess's pure virtual operations, in the header's order.
std::vector<std::string> interfaceOperations();

}  // namespace vm::test
