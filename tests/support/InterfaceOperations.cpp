// Reading the operations out of IRemAccess.h.
#include "InterfaceOperations.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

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

bool isNameCharacter(char character) {
  return std::isalnum(static_cast<unsigned char>(character)) != 0 || character == '_';
}

// The name of the operation a statement declares, or "" when the statement
// is not "virtual <result> <name>(<parameters>) [const] = 0".
std::string declaredOperation(const std::string& statement) {
  constexpr const char* kBlanks = " \t\r\n";
  const auto virtualAt = statement.find("virtual");
  const auto open = statement.find('(', virtualAt == std::string::npos ? 0 : virtualAt);
  const auto last = statement.find_last_not_of(kBlanks);
  if (virtualAt == std::string::npos || open == std::string::npos || last == std::string::npos ||
      last == 0 || statement[last] != '0') {
    return "";
  }
  const auto equals = statement.find_last_not_of(kBlanks, last - 1);
  const auto end = statement.find_last_not_of(kBlanks, open - 1);
  if (equals == std::string::npos || statement[equals] != '=' || equals < open ||
      end == std::string::npos || end <= virtualAt) {
    return "";
  }
  auto begin = end + 1;
  while (begin > virtualAt && isNameCharacter(statement[begin - 1])) {
    --begin;
  }
  return statement.substr(begin, end + 1 - begin);
}

}  // namespace

std::vector<std::string> interfaceOperations() {
  const std::string code = codeOf(VM_INTERFACE_HEADER);
  const auto body = code.find("class IRemAccess");
  if (body == std::string::npos) {
    throw std::runtime_error(std::string("no class IRemAccess in ") + VM_INTERFACE_HEADER);
  }
  std::vector<std::string> names;
  std::istringstream statements(code.substr(body));
  std::string statement;
  while (std::getline(statements, statement, ';')) {
    std::string name = declaredOperation(statement);
    if (!name.empty()) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

}  // namespace vm::test
