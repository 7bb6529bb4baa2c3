#pragma once

#include <ostream>
#include <string>

namespace zel::iface::tepi {

enum Consumable : int {
  CONSUMABLE_UNKNOWN = 0,
  CONSUMABLE_WASTE_TONER = 1,
  CONSUMABLE_TONER_CYAN = 2,
  CONSUMABLE_TONER_MAGENTA = 3,
  CONSUMABLE_TONER_YELLOW = 4,
  CONSUMABLE_TONER_BLACK = 5,
  CONSUMABLE_DRUM = 6,
  CONSUMABLE_FUSER = 7
};

// The consumable's name; a value outside the enumeration gives "CONSUMABLE_<number>".
std::string ToString(const Consumable& consumable);

std::ostream& operator<<(std::ostream& out, const Consumable& consumable);

}  // namespace zel::iface::tepi
