// Names and printing for the cases of parameterised tests.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vm::test {

// The test name of a parameterised case: the case's own `name`.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& testCase) {
  return testCase.param.name;
}

namespace printing {

// A case prints as its name, in test listings and failure messages. A test
// file takes it in with `using printing::operator<<;` inside the namespace of
// its case types, where argument-dependent lookup finds it.
template <typename Case, typename = decltype(Case::name)>
std::ostream& operator<<(std::ostream& out, const Case& testCase) {
  return out << testCase.name;
}

}  // namespace printing
}  // namespace vm::test
