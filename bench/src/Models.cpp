// The benchmarks' resource models, written in the persistence stand-in's JSON
// form. Every list of children is made with json::array: a braced list of one
// element is read as that element by some compilers (Clang), not as an array.
#include "Models.h"

#include <nlohmann/json.hpp>

#include "Tables.h"

namespace vm::bench {
namespace {

using nlohmann::json;

// JSON object keys must be strings, so an attribute's numeric id is written in decimal: an id of
// 12 becomes "12".
std::string key(RemAttributeIDEnum id) { return std::to_string(static_cast<int>(id)); }

// Builds one node of the model tree; every other builder here ends in it. The defaults are an
// explicit empty object and an empty array, so a leaf still carries "attributes": {} and
// "children": [] rather than null. Both parameters are taken by value and moved on, so a caller
// that moves its subtree in avoids a deep copy.
json resource(const char* type, json attributes = json::object(), json children = json::array()) {
  return {{"type", type}, {"attributes", std::move(attributes)}, {"children", std::move(children)}};
}

json valueList(int value) {
  return resource(
      "RES_LIST_VALUES", json::object(),
      json::array({resource("RES_VALUE", {{key(ATTR_ID), 0}, {key(ATTR_VALUE), value}})}));
}

// Nests the items under a "printer" resource and, inside it, a "process" resource, each level
// wrapped in its own list resource.
json engineInformation() {
  json items = json::array();
  // The item the getter reads stands last, so a search from the front passes two other names
  // before it matches.
  for (const char* name : {"sheets_delivered", "speed0", kEngineInformationItem}) {
    items.push_back(resource("RES_ENGINE_INFORMATION_ITEM", {{key(ATTR_ID_STRING), name}},
                             json::array({valueList(80)})));
  }
  json process = resource("RES_RESOURCE", {{key(ATTR_ID_STRING), "process"}},
                          json::array({resource("RES_LIST_ENGINE_INFORMATION_ITEMS", json::object(),
                                                std::move(items))}));
  json printer = resource("RES_RESOURCE", {{key(ATTR_ID_STRING), "printer"}},
                          json::array({resource("RES_LIST_RESOURCES", json::object(),
                                                json::array({std::move(process)}))}));
  return resource("RES_LIST_RESOURCES", json::object(), json::array({std::move(printer)}));
}

// Four fixed attributes come first, then the table's. An entry whose attribute is already present
// replaces its value, since operator[] assigns to the existing key.
json engineSettings(std::size_t tableEntries) {
  json attributes = {{key(ATTR_SET_SHIFTING_OFFSET), -3},
                     {key(ATTR_GRADATION_ADJ_DURING_PRINTING), 2},
                     {key(ATTR_DATE_TIME_LAST_SHADING_CORRECTION), "20190131T101500.250000"},
                     {key(ATTR_KOLTRA_DIE_CONFIGURATION), 2}};
  // Each entry's value is its index plus one: with tableEntries 3 the first three entries get 1, 2
  // and 3. A count beyond the table's size stops at the table's end.
  for (std::size_t entry = 0; entry < tableEntries && entry < kDynamicSettingEntries.size();
       ++entry) {
    attributes[key(kDynamicSettingEntries[entry].attribute)] = static_cast<int>(entry) + 1;
  }
  json toners = resource("RES_TONER_LEVELS", {{key(ATTR_TONER_REPLACEMENT_LEVEL_C), 0},
                                              {key(ATTR_TONER_REPLACEMENT_LEVEL_M), 1},
                                              {key(ATTR_TONER_REPLACEMENT_LEVEL_Y), 2},
                                              {key(ATTR_TONER_REPLACEMENT_LEVEL_K), 3}});
  json deathMensSwitch = resource("RES_DEATH_MENS_SWITCH", {{key(ATTR_DEATH_MENS_SWITCH), 1}});
  return resource("RES_ENGINE_SETTINGS", std::move(attributes),
                  json::array({std::move(toners), std::move(deathMensSwitch)}));
}

// Trays differ only in their id; sheet, sliders and states are the same in each.
json tray(int number) {
  json sheet = resource("RES_SHEET", {{key(ATTR_NAME), "Plain A4"},
                                      {key(ATTR_MEDIA_COLOR), "white"},
                                      {key(ATTR_MEDIA_DESCRIPTION), "office paper"},
                                      {key(ATTR_WEIGHT), 80},
                                      {key(ATTR_PUNCHCOUNT), 3},
                                      {key(ATTR_CYCLELENGTH), 1},
                                      {key(ATTR_WIDTH), 2100},
                                      {key(ATTR_LENGTH), 2970},
                                      {key(ATTR_MEDIA_TYPE_ID), 16},
                                      {key(ATTR_ORIENTED), 0},
                                      {key(ATTR_PAPER_FORMAT_ID), 16}});
  // The id matches the sheet's ATTR_MEDIA_TYPE_ID above, so the loaded sheet's type is among the
  // tray's configured ones; change the two together.
  json mediaTypes =
      resource("RES_LIST_CONFIGURED_MEDIA_TYPES", json::object(),
               json::array({resource("RES_MEDIA_TYPE", {{key(ATTR_MEDIA_TYPE_ID), 16}})}));
  return resource("RES_TRAY",
                  {{key(ATTR_ID), number},
                   {key(ATTR_PRESENT), true},
                   {key(ATTR_SHEET_DEFINED), true},
                   {key(ATTR_INPUT_DISABLED_REASON), 0},
                   {key(ATTR_SLIDER_MIN_X), 1000},
                   {key(ATTR_SLIDER_MAX_X), 3000},
                   {key(ATTR_SLIDER_MIN_Z), 900},
                   {key(ATTR_SLIDER_MAX_Z), 4500},
                   {key(ATTR_FEED_DIRECTION), 2},
                   {key(ATTR_TRAY_POSITION), 5},
                   {key(ATTR_TRAY_STATUS), 1},
                   {key(ATTR_CURRENT_SEPARATION_ENABLED), true},
                   {key(ATTR_IN_USE), true}},
                  json::array({std::move(sheet), std::move(mediaTypes)}));
}

json paperInput(int trays) {
  json list = json::array();
  // Tray ids start at 1. With zero trays the loop is skipped and the list stays an empty array, so
  // RES_LIST_TRAYS is still present.
  for (int number = 1; number <= trays; ++number) {
    list.push_back(tray(number));
  }
  // One fill level serves the whole paper input; it does not grow with the number of trays.
  json fillLevels = resource(
      "RES_FILL_LEVELS", json::object(),
      json::array({resource("RES_FILL_LEVEL", {{key(ATTR_MAX_FILL_HEIGHT_VALUE), 420},
                                               {key(ATTR_MIN_FILL_LEVEL_PERCENTAGE), 15}})}));
  return resource("RES_PAPER_INPUT", json::object(),
                  json::array({resource("RES_LIST_TRAYS", json::object(), std::move(list)),
                               std::move(fillLevels)}));
}

// Takes entries first to first + count - 1, cut off at the table's end, with the same
// index-plus-one values as the engine settings. If none are left, the resource is still written,
// with empty attributes.
json secondarySettings(std::size_t first, std::size_t count) {
  json attributes = json::object();
  for (std::size_t entry = first; entry < first + count && entry < kDynamicSettingEntries.size();
       ++entry) {
    attributes[key(kDynamicSettingEntries[entry].attribute)] = static_cast<int>(entry) + 1;
  }
  return resource("RES_ENGINE_CONFIGURATION", json::object(),
                  json::array({resource("RES_SECONDARY_ENGINE_SETTINGS", std::move(attributes))}));
}

json shredding() {
  json settings =
      resource("RES_SHREDDING_SETTINGS", {{key(ATTR_ENABLED), 1}, {key(ATTR_SHRED_NB_PASSES), 2}});
  return resource(
      "RES_SECURITY", json::object(),
      json::array({resource("RES_SHREDDER", json::object(), json::array({std::move(settings)}))}));
}

}  // namespace

// tableEntries is both the engine settings' count and the secondary settings' start, so the two
// ranges of table entries meet without overlapping. With 50 and 8, and a table of at least 58
// entries, the engine settings hold entries 0 to 49 (values 1 to 50) and the secondary settings 50
// to 57 (values 51 to 58). The tree is built anew on each call and depends on the shape alone, so
// equal shapes give the same text.
std::string modelJson(const ModelShape& shape) {
  return resource(
             "RES_MODULAR_RESOURCE_MODEL", json::object(),
             json::array(
                 {engineInformation(), engineSettings(shape.tableEntries), paperInput(shape.trays),
                  secondarySettings(shape.tableEntries, shape.secondaryEntries), shredding()}))
      .dump();
}

}  // namespace vm::bench
