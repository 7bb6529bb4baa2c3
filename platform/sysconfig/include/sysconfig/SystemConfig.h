#pragma once

// The system configuration's interface: the connection, the access and
// configuration objects, and the clients it notifies of changes.

#include <cstdint>
#include <memory>
#include <string>

namespace zel::iface::sysconfig {

class IEngineConfiguration {
 public:
  virtual ~IEngineConfiguration() = default;
  virtual std::string getEngineModel() const = 0;
};

// Notified by the system configuration, on its own thread, of changes to the
// engine configuration.
class IEngineConfigClient {
 public:
  virtual void engineConfigurationLoaded() = 0;
  virtual void engineModelChanged() = 0;
  virtual void engineOptionsChanged() = 0;
  virtual void engineConfigurationReplaced(std::shared_ptr<IEngineConfiguration> configuration) = 0;
  virtual void finisherConfigurationChanged() = 0;
  virtual void inputConfigurationChanged() = 0;
  virtual void engineStateChanged(std::int32_t state) = 0;
  virtual void outputConfigurationChanged() = 0;
  virtual void scannerConfigurationChanged() = 0;
  virtual void colorConfigurationChanged() = 0;
  virtual void dfdConfigurationChanged() = 0;
  virtual void engineConfigurationCleared() = 0;
  virtual ~IEngineConfigClient() = default;
};

// Notified by the system configuration, on its own thread, of changes to the
// controller configuration.
class IControllerConfigClient {
 public:
  virtual void controllerConfigurationLoaded() = 0;
  virtual void upgradingPolicyChanged() = 0;
  virtual void controllerStateChanged(std::int32_t state) = 0;
  virtual ~IControllerConfigClient() = default;
};

class IDfdConfiguration {
 public:
  virtual ~IDfdConfiguration() = default;
  virtual int getDfdConfigurationValue() const = 0;
};

class IControllerConfiguration {
 public:
  virtual ~IControllerConfiguration() = default;
  virtual bool isUpgradingAllowed() const = 0;
  virtual void setUpgradingAllowed(bool allowed) = 0;
};

class IShreddingConfiguration {
 public:
  virtual ~IShreddingConfiguration() = default;
  virtual bool isShreddingAllowed() const = 0;
};

// One client's access to the system configuration. Every call on a closed
// access raises std::logic_error.
class ISystemConfigAccess {
 public:
  virtual ~ISystemConfigAccess() = default;
  virtual void addEngineConfigClient(std::shared_ptr<IEngineConfigClient> client) = 0;
  virtual void addControllerConfigClient(std::shared_ptr<IControllerConfigClient> client) = 0;
  // Ends the access and releases its clients.
  virtual void closeAccess() = 0;
  virtual std::shared_ptr<IDfdConfiguration> getDfdConfiguration() = 0;
  virtual std::shared_ptr<IControllerConfiguration> getControllerConfiguration() = 0;
  virtual std::shared_ptr<IShreddingConfiguration> getShreddingConfiguration() = 0;
  virtual const std::string& getClientName() const = 0;
  virtual bool isOpen() const = 0;
};

class ISystemConfig {
 public:
  virtual ~ISystemConfig() = default;
  static std::shared_ptr<ISystemConfig> Connect();
  virtual std::shared_ptr<ISystemConfigAccess> openAccess(const std::string& clientName) = 0;
};

}  // namespace zel::iface::sysconfig
