// The names of attribute ids and of the stored enumerations, and the attribute id of a name.
#include "persisttypes/PersistTypes.h"

#include <algorithm>
#include <iterator>

#include "dmldus/dus.h"
#include "errors/FatalError.h"

namespace {

constexpr const char* kSourceName = "proglibs/interfaces/persisttypes";
// Built into the module, so its reports are the module's.
constexpr const char* kComponent = "VOSK_MORVEK";

// The name points to a string literal made by the macro, so entries own nothing and the pointers
// stay valid for the whole run.
struct NamedAttribute {
  RemAttributeIDEnum id;
  const char* name;
};

// Built from the same list as the enumerators. The # operator makes the text from the spelling in
// the list, so X(ATTR_ID, 76) becomes {ATTR_ID, "ATTR_ID"} and the name cannot drift from the
// enumerator.
constexpr NamedAttribute kAttributes[] = {
#define VM_ATTRIBUTE_ENTRY(name, number) {name, #name},
    VM_PERSIST_ATTRIBUTES(VM_ATTRIBUTE_ENTRY)
#undef VM_ATTRIBUTE_ENTRY
};

// A fatal error report that ends the naming, as every fatal report of the
// module ends its operation.
[[noreturn]] void cannotConvert(int value) {
  // The report is made before the throw, so it is there even when a caller catches the error.
  dus_sds_log(kSourceName, __LINE__, "ToString", kComponent,
              dus_sds_fatal(1, 11504, "Cannot convert %d", value));
  throw zel::dvcprx::vosk_morvek::FatalError("Cannot convert " + std::to_string(value), 0);
}

}  // namespace

// 76 gives "ATTR_ID"; 77 is not in the list and gives "ATTR_77", a text attributeIdFromName does
// not accept.
std::string ToString(RemAttributeIDEnum id) {
  const auto found = std::find_if(std::begin(kAttributes), std::end(kAttributes),
                                  [id](const NamedAttribute& entry) { return entry.id == id; });
  if (found == std::end(kAttributes)) {
    return "ATTR_" + std::to_string(static_cast<int>(id));
  }
  return found->name;
}

// Compares the whole name, case included. When nothing matches, id is left as it was.
bool attributeIdFromName(const std::string& name, RemAttributeIDEnum& id) {
  const auto found =
      std::find_if(std::begin(kAttributes), std::end(kAttributes),
                   [&name](const NamedAttribute& entry) { return name == entry.name; });
  if (found == std::end(kAttributes)) {
    return false;
  }
  id = found->id;
  return true;
}

std::string ToString(RemTonerReplacementLevelEnum value) {
  switch (value) {
    case TONER_REPLACEMENT_LEVEL_NORMAL:
      return "TONER_REPLACEMENT_LEVEL_NORMAL";
    case TONER_REPLACEMENT_LEVEL_LOW:
      return "TONER_REPLACEMENT_LEVEL_LOW";
    case TONER_REPLACEMENT_LEVEL_NEAR_EMPTY:
      return "TONER_REPLACEMENT_LEVEL_NEAR_EMPTY";
    case TONER_REPLACEMENT_LEVEL_EMPTY:
      return "TONER_REPLACEMENT_LEVEL_EMPTY";
  }
  // Reached only by a number outside 0 to 3, since each case returns. cannotConvert never returns,
  // so the function needs no return value here.
  cannotConvert(value);
}

std::string ToString(RemDeathMensSwitchEnum value) {
  switch (value) {
    case REM_DEATH_MENS_SWITCH_NOT_SUPPORTED:
      return "REM_DEATH_MENS_SWITCH_NOT_SUPPORTED";
    case REM_DEATH_MENS_SWITCH_INACTIVE:
      return "REM_DEATH_MENS_SWITCH_INACTIVE";
    case REM_DEATH_MENS_SWITCH_ACTIVE:
      return "REM_DEATH_MENS_SWITCH_ACTIVE";
  }
  // A stored 3, for example, arrives here and raises "Cannot convert 3".
  cannotConvert(value);
}

std::string ToString(RemKoltraDieConfigurationEnum value) {
  switch (value) {
    case REM_KOLTRA_DIE_CONFIGURATION_PUNCH:
      return "REM_KOLTRA_DIE_CONFIGURATION_PUNCH";
    case REM_KOLTRA_DIE_CONFIGURATION_CREASE:
      return "REM_KOLTRA_DIE_CONFIGURATION_CREASE";
    case REM_KOLTRA_DIE_CONFIGURATION_PUNCH_OR_CREASE:
      return "REM_KOLTRA_DIE_CONFIGURATION_PUNCH_OR_CREASE";
  }
  cannotConvert(value);
}
