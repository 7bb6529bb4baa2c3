#pragma once

/// @file
/// The consumables of the engine (device-management interface library tepi):
/// Consumable, its name and its stream output.

#include <ostream>
#include <string>

namespace zel::iface::tepi {

/// A consumable of the engine. Only the four toners have a replacement level
/// in the resource model (IRemAccess::getReplacementLevel(),
/// IRemAccess::setReplacementLevel()); any other value is refused there.
enum Consumable : int {
  CONSUMABLE_UNKNOWN = 0,        ///< not known; no replacement level
  CONSUMABLE_WASTE_TONER = 1,    ///< the waste toner box; no replacement level
  CONSUMABLE_TONER_CYAN = 2,     ///< cyan toner: `ATTR_TONER_REPLACEMENT_LEVEL_C` (1176)
  CONSUMABLE_TONER_MAGENTA = 3,  ///< magenta toner: `ATTR_TONER_REPLACEMENT_LEVEL_M` (1177)
  CONSUMABLE_TONER_YELLOW = 4,   ///< yellow toner: `ATTR_TONER_REPLACEMENT_LEVEL_Y` (1178)
  CONSUMABLE_TONER_BLACK = 5,    ///< black toner: `ATTR_TONER_REPLACEMENT_LEVEL_K` (1179)
  CONSUMABLE_DRUM = 6,           ///< the drum; no replacement level
  CONSUMABLE_FUSER = 7           ///< the fuser; no replacement level
};

/// The consumable's name, as the module's reports quote it.
/// @param consumable any value, also one outside the enumeration.
/// @return the enumerator's name ("CONSUMABLE_TONER_CYAN"); a value outside
///   the enumeration gives "CONSUMABLE_<number>".
std::string ToString(const Consumable& consumable);

/// Writes the consumable's name (ToString()) to a stream.
/// @param out the stream.
/// @param consumable any value.
/// @return `out`.
std::ostream& operator<<(std::ostream& out, const Consumable& consumable);

}  // namespace zel::iface::tepi
