// The counts through the shipped module library, loaded as the framework
// loads it and called as the connector calls it, beside the same operations
// of the module linked into the benchmark binary: a thread-local access in a
// loaded library goes through the dynamic linker's lookup, which the linked
// module does not pay.

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "Instructions.h"
#include "Tables.h"
#include "World.h"
#include "engineinfo_control/EngineInformationControl.h"
#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"

namespace vm::bench {
namespace {

namespace engineinfo = com_zel::si::EngineInformation::control;
namespace persist = zel::ctlrsvc::persistlib::control;
using com_zel::si::EngineInformation::EngineInformationItem;
using zel::ctlrsvc::persistlib::Resource;

const zel::lang::UpdateArguments kNoArguments;

zel::dvcprx::vosk_morvek::IRemAccess& module() { return *gRemAccess; }

// An operator's write of a subscribed attribute through the persistence
// stand-in, until its delivery has reached the loaded module's handler and
// the sink: the handler is reachable only through that delivery.
std::function<void()> operatorWrite() {
  return [value = std::make_shared<int>(0)] {
    Resource settings = Resource::getRoot().getResource(RemResourceTypeID{165}, false);
    persist::writeAttribute(settings, ATTR_COLOR_CAST_CORRECTION_BLACK,
                            persist::integerValue(++*value & 0xFF));
    persist::waitForNotifications();
  };
}

}  // namespace

// The loaded module's DFD settings object is past its first full send, so
// that its item's observer forwards the update, as the linked one's does.
std::vector<CountedOperation> loadedOperations() {
  const ModelShape standard;
  std::vector<CountedOperation> operations;
  const auto none = [] {};
  operations.push_back(
      CountedOperation{"loaded/getMaxFillHeight", standard,
                       [] { benchmark::DoNotOptimize(module().getMaxFillHeight()); }, none});
  operations.push_back(CountedOperation{"loaded/sendAllDFDSettings(42+2)", standard,
                                        [] { module().sendAllDFDSettings(); }, none});
  CountedOperation delivered{"loaded/notificationDelivered", standard, operatorWrite(), none};
  delivered.delivers = true;
  operations.push_back(std::move(delivered));
  module().sendAllDFDSettings();
  const auto observers = engineinfo::observersOf(kDfdEntries[20].name);
  if (observers.size() == 1) {
    zel::lang::IObserver<EngineInformationItem>* const observer = observers.front();
    EngineInformationItem* const item =
        World::instance().engineInformation().getAllEngineInformationItems().at(
            kDfdEntries[20].name);
    operations.push_back(
        CountedOperation{"loaded/dfdUpdate", standard,
                         [observer, item] { observer->update(*item, 0, kNoArguments); }, none});
  }
  return operations;
}

}  // namespace vm::bench
