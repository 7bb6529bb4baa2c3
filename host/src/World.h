#pragma once

// What steps act on: the interface between the steps and the simulated
// controller.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Branches.h"
#include "HostSinks.h"
#include "Operations.h"
#include "connector_control/RecordingSinks.h"
#include "dmldus_control/DusControl.h"
#include "persist_control/ModelControl.h"
#include "persisttypes/PersistTypes.h"

namespace vm::host {

using StoredValue = zel::ctlrsvc::persistlib::control::StoredValue;
using SinkCall = zel::dvcprx::vosk_morvek::control::SinkCall;
using Record = dml::dus::control::Record;

// An attribute of a resource addressed by a path from the root: resource type
// names separated by "/", each optionally narrowed by "[@ATTR_NAME=value]" or
// by a position "[n]" among the children of that type ("" is the root).
struct AttributeAddress {
  std::string resource;
  RemAttributeIDEnum attribute{};
};

// An engine-information item as the controller keeps it.
struct EngineInformationItemSetup {
  std::string name;
  int value = 0;
  int valueType = 1;
  int setValueMethod = 1;
};

// The operator's change of an item: its value, how it was set, and
// optionally a new value type.
struct EngineInformationChange {
  std::string name;
  int value = 0;
  int setValueMethod = 1;
  std::optional<int> valueType;
};

// Everything a scenario step acts on or looks at: the platform stand-ins, the
// marker directory, the framework, and the module as the connector reaches it.
// The runner implements it; the parser only binds steps to it.
class IWorld {
 public:
  virtual ~IWorld() = default;

  virtual void loadModelJson(const std::string& json) = 0;
  virtual void loadModelFile(const std::string& fileName) = 0;
  virtual void addResource(
      const std::string& parent, RemResourceTypeID type,
      const std::vector<std::pair<RemAttributeIDEnum, StoredValue>>& attributes) = 0;
  virtual void putAttribute(const AttributeAddress& address, const StoredValue& value,
                            bool notify) = 0;
  virtual void removeAttribute(const AttributeAddress& address) = 0;
  virtual std::optional<StoredValue> readAttribute(const AttributeAddress& address) = 0;

  virtual void setUpgradingAllowed(bool allowed) = 0;
  virtual void setDfdConfigurationValue(int value) = 0;
  virtual void setShreddingAllowed(bool allowed) = 0;
  virtual bool upgradingAllowed() = 0;
  // What a client raised, or an empty text.
  virtual std::string fireEngineNotification(int number, std::int32_t argument) = 0;
  virtual std::string fireControllerNotification(int number, std::int32_t argument) = 0;

  virtual void setEngineInformationItem(const EngineInformationItemSetup& item) = 0;
  virtual void changeEngineInformationValue(const EngineInformationChange& change) = 0;

  // Why the marker directory cannot be reached here, or an empty text: on
  // Windows it is the controller's, on drive D:, which a bench may lack.
  virtual std::string markerUnreachable() = 0;
  virtual void createMarker() = 0;
  virtual void removeMarker() = 0;
  virtual bool markerPresent() = 0;

  virtual void runLifeCycleStep(const std::string& step) = 0;
  // The confirmations since the last take, as step names.
  virtual std::vector<std::string> takeConfirmations() = 0;

  // Raises when the connector has not received the interface.
  virtual zel::dvcprx::vosk_morvek::IRemAccess& remAccess() = 0;
  virtual ISinkFactory& sinks() = 0;
  // The named recording sinks, their logs and holds.
  virtual SinkRecorder& sinkRecorder(const std::string& name) = 0;
  // Lets every held sink call go, so that no thread stays held.
  virtual void releaseSinks() = 0;
  // The progress of the branches of a concurrently step.
  virtual BranchBoard& branches() = 0;

  // What crossed the boundaries since the last take.
  virtual std::vector<SinkCall> takeSinkCalls() = 0;
  // The calls the connector made on its access since the last take, each as
  // "name(arguments)".
  virtual std::vector<std::string> takeConnectorCalls() = 0;
  virtual std::vector<Record> takeRecords() = 0;

  // Delivers every pending notification, so the next step sees its effects.
  virtual void settle() = 0;

  // The model, or the subtree of the resource at a path, as JSON that
  // load-model reads back.
  virtual std::string dumpModel(const std::string& resource) = 0;
};

}  // namespace vm::host
