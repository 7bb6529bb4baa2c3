// Reading a table of a Markdown page.
#include "PageTables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vm::test {
namespace {

// Finds a heading in a Markdown page and turns the first table below it into rows of trimmed
// cells.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" `");
  if (first == std::string::npos) {
    return "";
  }
  return text.substr(first, text.find_last_not_of(" `") - first + 1);
}

// Dropping the leading bar avoids an empty first cell, and the closing bar adds none: "| `a` | b
// |" gives "a" and "b".
PageRow cellsOf(const std::string& line) {
  PageRow cells;
  std::istringstream in(line.substr(1));
  std::string cell;
  while (std::getline(in, cell, '|')) {
    cells.push_back(trimmed(cell));
  }
  return cells;
}

}  // namespace

std::vector<PageRow> tableUnder(const std::string& page, const std::string& heading) {
  std::ifstream text(page);
  EXPECT_TRUE(text) << page;
  std::vector<PageRow> rows;
  std::string line;
  // A missing heading runs this loop to the end of the file, so no rows are read and the last
  // check fails.
  while (std::getline(text, line) && line != "## " + heading) {
  }
  bool inTable = false;
  bool headerSeen = false;
  while (std::getline(text, line) && line.rfind("## ", 0) != 0) {
    if (line.rfind('|', 0) != 0) {
      if (inTable) {
        break;
      }
      continue;
    }
    inTable = true;
    // The first table line is taken as the header whatever it holds; separators are recognised by
    // their text.
    if (!headerSeen || line.rfind("|---", 0) == 0) {
      headerSeen = true;
      continue;
    }
    rows.push_back(cellsOf(line));
  }
  EXPECT_FALSE(rows.empty()) << "no table under \"" << heading << "\" in " << page;
  return rows;
}

}  // namespace vm::test
