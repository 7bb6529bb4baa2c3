/*
 * Gives persistence identifiers their names and finds attribute ids by name. Attribute ids use one
 * table, searched in either direction, while the enumerations use switches. An unknown number is
 * treated differently by the two: an attribute id still gets a text built from its number, but an
 * enumeration value ends in a fatal report.
 */
#include "interfaces/persisttypes.h"

#include <algorithm>
#include <iterator>

#include "interfaces/reporting.h"

namespace {

constexpr const char* kSourceName = "proglibs/interfaces/persisttypes";

struct NamedAttribute {
  RemAttributeIDEnum id;
  const char* name;
};

// Each list entry expands to the enumerator and its own spelling, so an attribute added to
// VM_PERSIST_ATTRIBUTES gets its name here without a further edit.
constexpr NamedAttribute kAttributes[] = {
#define VM_ATTRIBUTE_ENTRY(name, number) {name, #name},
    VM_PERSIST_ATTRIBUTES(VM_ATTRIBUTE_ENTRY)
#undef VM_ATTRIBUTE_ENTRY
};

[[noreturn]] void cannotConvert(int value) {
  VM_FATAL(VM_SITE("ToString"), "Cannot convert %d", value);
}

}  // namespace

std::string ToString(RemAttributeIDEnum id) {
  const auto found = std::find_if(std::begin(kAttributes), std::end(kAttributes),
                                  [id](const NamedAttribute& entry) { return entry.id == id; });
  if (found == std::end(kAttributes)) {
    // An id of 9999 without an entry reads "ATTR_9999". attributeIdFromName searches the table
    // alone and does not parse such a text back into its number.
    return "ATTR_" + std::to_string(static_cast<int>(id));
  }
  return found->name;
}

// The match is exact and case-sensitive. On false, id keeps the value it had before the call.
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

// The switch has no default, so a compiler can warn about an enumerator without a case. Other
// numbers drop out of it into cannotConvert, which never returns.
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
