// The names of the resource types, for the control side's paths and the model's
// JSON form.
#include <algorithm>
#include <iterator>

#include "persist_control/ModelControl.h"

namespace zel::ctlrsvc::persistlib::control {
namespace {

struct NamedType {
  int number;
  const char* name;
};

// Both lookups scan this table from the front. Each number and each name occurs once, so the first
// match is the only one. The numbers have gaps, such as 12 to 16.
constexpr NamedType kTypes[] = {
    {1, "RES_MODULAR_RESOURCE_MODEL"},
    {2, "RES_LIST_RESOURCES"},
    {3, "RES_RESOURCE"},
    {4, "RES_LIST_ENGINE_INFORMATION_ITEMS"},
    {5, "RES_ENGINE_INFORMATION_ITEM"},
    {6, "RES_LIST_VALUES"},
    {7, "RES_VALUE"},
    {8, "RES_PRINT_ENGINE"},
    {9, "RES_LIST_OEM_ERROR_LOCATIONS"},
    {10, "RES_LIST_CONFIGURED_MEDIA_TYPES"},
    {11, "RES_MEDIA_TYPE"},
    {17, "RES_SHEET"},
    {19, "RES_PAPER_INPUT"},
    {31, "RES_LIST_TRAYS"},
    {32, "RES_TRAY"},
    {38, "RES_ENGINE_CONFIGURATION"},
    {39, "RES_SECONDARY_ENGINE_SETTINGS"},
    {101, "RES_SHREDDING_SETTINGS"},
    {102, "RES_SHREDDER"},
    {112, "RES_FILL_LEVEL"},
    {113, "RES_FILL_LEVELS"},
    {160, "RES_SECURITY"},
    {165, "RES_ENGINE_SETTINGS"},
    {166, "RES_DEATH_MENS_SWITCH"},
    {193, "RES_LIST_ENGINE_SETTINGS_ITEMS"},
    {194, "RES_ENGINE_SETTINGS_ITEM"},
    {297, "RES_TONER_LEVELS"},
};

}  // namespace

// 165 gives "RES_ENGINE_SETTINGS", while 12 has no entry and gives the plain text "12". That
// fallback is one-way: resourceTypeFromName finds no entry called "12" and returns false.
std::string resourceTypeName(RemResourceTypeID type) {
  const auto found = std::find_if(std::begin(kTypes), std::end(kTypes),
                                  [type](const NamedType& entry) { return entry.number == type; });
  if (found == std::end(kTypes)) {
    return std::to_string(static_cast<int>(type));
  }
  return found->name;
}

// The whole name must match, including case. On false the caller's type keeps its earlier value,
// so the result has to be checked before type is used.
bool resourceTypeFromName(const std::string& name, RemResourceTypeID& type) {
  const auto found = std::find_if(std::begin(kTypes), std::end(kTypes),
                                  [&name](const NamedType& entry) { return name == entry.name; });
  if (found == std::end(kTypes)) {
    return false;
  }
  // The enumeration has no enumerators but a fixed underlying type of int, so the cast is valid
  // for whatever number the table holds.
  type = static_cast<RemResourceTypeID>(found->number);
  return true;
}

}  // namespace zel::ctlrsvc::persistlib::control
