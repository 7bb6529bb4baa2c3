// The input trays with their media: the tray list read whole, one tray written.

#include <map>

#include "interfaces/persistattributevalue.h"
#include "interfaces/reporting.h"
#include "persistlib/Resource.h"
#include "remlin.h"
#include "remlinunit.h"
#include "resourcereads.h"
#include "resourcewalks.h"
#include "trays.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

using ctlrsvc::persistlib::Resource;
using remlinunit::kSourceName;

}  // namespace

std::map<int, TrayInfo> RemLin::getTrays() {
  std::map<int, TrayInfo> result;
  Resource list = walks::trayList();
  for (Resource& tray : list) {
    if (!tray.getBoolAttribute(ATTR_PRESENT, false)) {
      continue;
    }
    const int trayNumber = integerOf(tray, ATTR_ID);
    // Of two trays with the same number, the later one is kept.
    result.insert_or_assign(trayNumber, trays::readTray(tray));
  }
  return result;
}

void RemLin::setTray(int trayNumber, TrayInfo tray) {
  const char* const function = VM_FUNCTION(RemLin::setTray);
  Resource list = walks::trayList();
  const RemAttributeValue trayId(trayNumber);
  if (!list.hasResource(ATTR_ID, trayId)) {
    VM_FATAL(VM_SITE(function), "REM Tray %d not found!", trayNumber);
  }
  Resource trayResource = list.getResource(ATTR_ID, trayId, false);
  // The medium is written by path into the sheet, which must be there.
  if (!walks::hasSheet(trayResource)) {
    VM_FATAL(VM_SITE(function), "REM Tray %d has no sheet!", trayNumber);
  }

  auto writes = trays::trayWrites(tray);
  trayResource.setMultipleAttributesByPath(writes, false);
  trayResource.update();
}

}  // namespace zel::dvcprx::vosk_morvek
