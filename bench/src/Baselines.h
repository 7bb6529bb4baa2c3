#pragma once

// The baselines: for each counted operation, the least work any correct
// implementation must do for the operation's observable result, against the
// same stand-ins. Each makes the same platform calls as the module
// (persistence, engine information, diagnostics, its trace-level checks
// included) and the same sink calls, in the same order, with the same
// conversions and checks; bench_call_sequences proves the calls alike.
//
// Entered as the module is: the operations through virtual functions of an
// object the bench reaches through a pointer, as the connector reaches the
// module through IRemAccess; the change handler and the DFD item observer
// through the platform's own interfaces. The bodies live in units of their
// own (BaselineResources.cpp, BaselineSettings.cpp), so no baseline is
// inlined into the bench's call or folded against its arguments, and the
// state a baseline tests (printer-only, the DFD configuration flag, whether
// the first full DFD send ran) is read at run time as the module reads its
// own.

#include <boost/date_time/posix_time/ptime.hpp>
#include <map>
#include <memory>
#include <string>

#include "engineinfo/EngineInformationItem.h"
#include "persisti/INotifyAttribute.h"
#include "tepi/Consumable.h"
#include "tepi/TrayInfo.h"
#include "vosk_morvek/IRemAccess.h"
#include "zellang/IObserver.h"

namespace vm::bench {

class IBaselines {
 public:
  IBaselines() = default;
  IBaselines(const IBaselines&) = delete;
  IBaselines& operator=(const IBaselines&) = delete;
  virtual ~IBaselines() = default;

  virtual int getMaxFillHeight() = 0;
  virtual void setMaxFillHeight(int height) = 0;
  virtual int getEngineInformationValue(const std::wstring& name) = 0;
  virtual std::map<int, zel::iface::tepi::TrayInfo> getTrays() = 0;
  // By value, as the connector's interface hands the tray over.
  virtual void setTray(int number, zel::iface::tepi::TrayInfo tray) = 0;
  virtual zel::dvcprx::vosk_morvek::TonerLevel getReplacementLevel(
      zel::iface::tepi::Consumable toner) = 0;
  virtual boost::posix_time::ptime getDateTimeLastShadingCorrection() = 0;
  virtual void sendAllDynamicDeviceSettings() = 0;
  virtual void sendAllDFDSettings() = 0;

  // The bare handler of engine-settings changes, subscribed to nothing: the
  // bench calls it as the persistence client's delivery calls a handler.
  virtual std::shared_ptr<zel::iface::persisti::INotifyAttribute> engineSettingsHandler() = 0;
  // The bare observer of the named DFD item, attached to nothing: the bench
  // calls it as the engine information's delivery calls an observer.
  virtual zel::lang::IObserver<com_zel::si::EngineInformation::EngineInformationItem>* dfdObserver(
      const std::string& name) = 0;
};

// The baselines as the benchmarks call them, set while the world runs, as
// gRemAccess is: reaching them adds nothing to the baseline's side.
inline IBaselines* gBaselines = nullptr;

// Made on the world's sinks and its engine-information connection, once the
// world has started; let go before it stops.
std::unique_ptr<IBaselines> makeBaselines();

}  // namespace vm::bench
