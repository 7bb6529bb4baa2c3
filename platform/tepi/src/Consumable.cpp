// The consumables' names and stream output.
#include "tepi/Consumable.h"

namespace zel::iface::tepi {

std::string ToString(const Consumable& consumable) {
  // Without a default label, compilers can warn when a new enumerator has no case here.
  switch (consumable) {
    case CONSUMABLE_UNKNOWN:
      return "CONSUMABLE_UNKNOWN";
    case CONSUMABLE_WASTE_TONER:
      return "CONSUMABLE_WASTE_TONER";
    case CONSUMABLE_TONER_CYAN:
      return "CONSUMABLE_TONER_CYAN";
    case CONSUMABLE_TONER_MAGENTA:
      return "CONSUMABLE_TONER_MAGENTA";
    case CONSUMABLE_TONER_YELLOW:
      return "CONSUMABLE_TONER_YELLOW";
    case CONSUMABLE_TONER_BLACK:
      return "CONSUMABLE_TONER_BLACK";
    case CONSUMABLE_DRUM:
      return "CONSUMABLE_DRUM";
    case CONSUMABLE_FUSER:
      return "CONSUMABLE_FUSER";
  }
  // Reached only by values without a case: 9 gives "CONSUMABLE_9".
  return "CONSUMABLE_" + std::to_string(static_cast<int>(consumable));
}

std::ostream& operator<<(std::ostream& out, const Consumable& consumable) {
  return out << ToString(consumable);
}

}  // namespace zel::iface::tepi
