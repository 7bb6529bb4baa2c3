// The base fixture that resets every platform stand-in, and readers of the
// diagnostics records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dmldus_control/DusControl.h"

namespace vm::test {

// Puts every platform stand-in back to its empty state: an empty model (root
// only), default system configuration, no diagnostics records, all trace
// levels on, no confirmations, a connector holding nothing, no engine-information
// items and no delivery thread.
void resetStandIns();

// Base fixture: stand-ins reset before and after each test.
class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override { resetStandIns(); }
  void TearDown() override { resetStandIns(); }
};

// The records of one kind, optionally only those whose function ends in the given text.
std::vector<dml::dus::control::Record> recordsOf(dml::dus::control::RecordKind kind,
                                                 const std::string& functionSuffix = "");

// The messages of the records of one kind (traces: of one level, 0 for any).
std::vector<std::string> messagesOf(dml::dus::control::RecordKind kind, int level = 0);

std::string fixturePath(const std::string& name);

}  // namespace vm::test
