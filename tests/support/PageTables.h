// The tables of the project's Markdown pages, read so that a test can check
// a page against the code it describes.
#pragma once

#include <string>
#include <vector>

namespace vm::test {

using PageRow = std::vector<std::string>;

// The rows of the first table under the page's heading "## <heading>",
// without its header row and separator, each cell trimmed of blanks and
// backticks. A page that cannot be read, or a heading without a table,
// fails the test.
std::vector<PageRow> tableUnder(const std::string& page, const std::string& heading);

}  // namespace vm::test
