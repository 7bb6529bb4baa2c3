// Reading the operations out of IRemAccess.h.
#include "InterfaceOperations.h"

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace vm::test {
namespace {

// The header without its comments, so that an operation named in a comment
// is not taken for a declaration.
std::string codeOf(const std::string& path) {
  std::ifstream header(path);
  if (!header) {
    throw std::runtime_error("cannot read " + path);
  }
  std::ostringstream code;
  std::string line;
  while (std::getline(header, line)) {
    code << line.substr(0, line.find("//")) << '\n';
  }
  return code.str();
}

}  // namespace

std::vector<std::string> interfaceOperations() {
  const std::string code = codeOf(VM_INTERFACE_HEADER);
  const auto body = code.find("class IRemAccess");
  if (body == std::string::npos) {
    throw std::runtime_error(std::string("no class IRemAccess in ") + VM_INTERFACE_HEADER);
  }
  // "virtual <result> <name>(<parameters>) [const] = 0;", over several lines.
  static const std::regex declaration(
      R"(virtual\s+[^;{}()]*?(\w+)\s*\([^;{}]*\)\s*(const\s*)?=\s*0\s*;)");
  std::vector<std::string> names;
  for (auto match = std::sregex_iterator(code.begin() + static_cast<std::ptrdiff_t>(body),
                                         code.end(), declaration);
       match != std::sregex_iterator(); ++match) {
    names.push_back((*match)[1]);
  }
  return names;
}

}  // namespace vm::test
