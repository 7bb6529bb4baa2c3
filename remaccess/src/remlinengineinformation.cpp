// The engine-information items: one value each, addressed by a lookup path
// built from the item's name (and the paper output's identifier).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "interfaces/persistattributevalue.h"
#include "interfaces/reporting.h"
#include "persistlib/Resource.h"
#include "remlin.h"
#include "remlinunit.h"
#include "resourcereads.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

using ctlrsvc::persistlib::Resource;
using remlinunit::kSourceName;

constexpr std::string_view kModelRoot = "/RES_MODULAR_RESOURCE_MODEL";
constexpr std::string_view kPrinterStep =
    "/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=printer]";
constexpr std::string_view kProcessStep =
    "/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=process]";
constexpr std::string_view kPaperOutputStep =
    "/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=paperOutput]";
constexpr std::string_view kOutputStepOpen = "/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=";
constexpr std::string_view kItemStepOpen =
    "/RES_LIST_ENGINE_INFORMATION_ITEMS/RES_ENGINE_INFORMATION_ITEM[@ATTR_ID_STRING=";
constexpr std::string_view kStepClose = "]";
constexpr std::string_view kFirstValueStep = "/RES_LIST_VALUES/RES_VALUE[@ATTR_ID=0]";

// What a refused name was, in its refusal.
constexpr const char* kItemName = "engine information item name";
constexpr const char* kOutputId = "paper output identifier";

// The model's names are single-byte text: each wide character keeps its low
// eight bits, without any code-page conversion.
char narrowed(wchar_t character) {
  return static_cast<char>(static_cast<std::uint32_t>(character) & 0xFFU);
}

// Names go into the path unescaped, so a name holding the path's own syntax
// would address another resource than the one named, and a control character
// (NUL included) would cut or garble the path.
// One table entry per byte value, so the check per character is one load.
constexpr std::array<bool, 256> pathCharacters() {
  std::array<bool, 256> fits{};
  for (std::size_t byte = 0x20U; byte < fits.size(); ++byte) {
    fits[byte] = byte != 0x7FU;
  }
  for (const char reserved : std::string_view("[]/@=")) {
    fits[static_cast<unsigned char>(reserved)] = false;
  }
  return fits;
}

constexpr std::array<bool, 256> kFitsInPath = pathCharacters();

bool fitsInPath(char character) { return kFitsInPath[static_cast<unsigned char>(character)]; }

// Narrows the name into the path; false, with the path cut short, when a
// character does not fit.
bool appendNarrowed(std::string& path, const std::wstring& name) {
  for (const wchar_t character : name) {
    const char narrow = narrowed(character);
    if (!fitsInPath(narrow)) {
      return false;
    }
    path.push_back(narrow);
  }
  return true;
}

// The refusal names what was refused: kItemName or kOutputId.
void appendStepName(std::string& path, const std::wstring& name, const char* what,
                    const char* function) {
  if (!appendNarrowed(path, name)) {
    VM_FATAL(VM_SITE(function), "Refused %s: it holds a path delimiter or a control character",
             what);
  }
}

// The path is the one text these operations must build: it is built in place,
// in one allocation.
std::string processItemPath(const std::wstring& item, const char* function) {
  std::string path;
  path.reserve(kModelRoot.size() + kPrinterStep.size() + kProcessStep.size() +
               kItemStepOpen.size() + item.size() + kStepClose.size() + kFirstValueStep.size());
  path.append(kModelRoot).append(kPrinterStep).append(kProcessStep).append(kItemStepOpen);
  appendStepName(path, item, kItemName, function);
  path.append(kStepClose).append(kFirstValueStep);
  return path;
}

std::string paperOutputItemPath(const std::wstring& output, const std::wstring& item,
                                const char* function) {
  std::string path;
  path.reserve(kModelRoot.size() + kPrinterStep.size() + kPaperOutputStep.size() +
               kOutputStepOpen.size() + output.size() + kItemStepOpen.size() + item.size() +
               2 * kStepClose.size() + kFirstValueStep.size());
  path.append(kModelRoot).append(kPrinterStep).append(kPaperOutputStep).append(kOutputStepOpen);
  appendStepName(path, output, kOutputId, function);
  path.append(kStepClose).append(kItemStepOpen);
  appendStepName(path, item, kItemName, function);
  path.append(kStepClose).append(kFirstValueStep);
  return path;
}

// The lookup's found flag is not consulted: a path that names nothing gives a
// handle whose accessors report that themselves.
void writeValueAt(const std::string& path, int value) {
  const RemAttributeValue attributeValue(value);
  bool found = false;
  Resource resource = Resource::getResourceByPath(path, found);
  resource.setAttribute(ATTR_VALUE, attributeValue, false);
}

int readValueAt(const std::string& path) {
  bool found = false;
  Resource resource = Resource::getResourceByPath(path, found);
  return integerOf(resource, ATTR_VALUE);
}

}  // namespace

void RemLin::setEngineInformationValue(const std::wstring& name, int value) {
  const char* function = VM_FUNCTION(RemLin::setEngineInformationValue);
  writeValueAt(processItemPath(name, function), value);
}

int RemLin::getEngineInformationValue(const std::wstring& name) {
  const char* function = VM_FUNCTION(RemLin::getEngineInformationValue);
  return readValueAt(processItemPath(name, function));
}

void RemLin::setPaperOutputEngineInformationValue(const std::wstring& outputId,
                                                  const std::wstring& name, int value) {
  const char* function = VM_FUNCTION(RemLin::setPaperOutputEngineInformationValue);
  writeValueAt(paperOutputItemPath(outputId, name, function), value);
}

int RemLin::getPaperOutputEngineInformationValue(const std::wstring& outputId,
                                                 const std::wstring& name) {
  const char* function = VM_FUNCTION(RemLin::getPaperOutputEngineInformationValue);
  return readValueAt(paperOutputItemPath(outputId, name, function));
}

}  // namespace zel::dvcprx::vosk_morvek
