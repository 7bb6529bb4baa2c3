#pragma once

// The module framework's interface: a module driven through its life cycle, and
// the registry in which the framework finds modules by name.

#include <string>

namespace kesh2 {

// A module as the framework drives it. The life-cycle operations are called in
// the framework's order; each step is finished by its confirmation.
class IModule {
 public:
  virtual ~IModule() = default;
  virtual void initModule() = 0;
  virtual void infraRegisterModule() = 0;
  virtual void registerModule() = 0;
  virtual void connectModule() = 0;
  virtual void recoverInternalModule() = 0;
  virtual void recoverSynchronizeModule() = 0;
  virtual void recoverCleanupModule() = 0;
  virtual void startupExternalModule() = 0;
  virtual void prepareModule() = 0;
  virtual void startModule() = 0;
  virtual void stopModule() = 0;
  virtual void infraStopModule() = 0;
  virtual void disconnectModule() = 0;
  virtual void terminateModule() = 0;

  virtual const std::string& getModuleName() const = 0;
};

// Base of every module: registers the module under its name for as long as it
// lives. The default of every step is to confirm it at once.
class Module : public IModule {
 public:
  explicit Module(const std::string& name);
  ~Module() override;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // The module registered under that name, or null.
  static IModule* GetModule(const std::string& name);

  void initModule() override;
  void infraRegisterModule() override;
  void registerModule() override;
  void connectModule() override;
  void recoverInternalModule() override;
  void recoverSynchronizeModule() override;
  void recoverCleanupModule() override;
  void startupExternalModule() override;
  void prepareModule() override;
  void startModule() override;
  void stopModule() override;
  void infraStopModule() override;
  void disconnectModule() override;
  void terminateModule() override;

  const std::string& getModuleName() const override;

 protected:
  void confirmInitModule();
  void confirmInfraRegisterModule();
  void confirmRegisterModule();
  void confirmConnectModule();
  void confirmRecoverInternalModule();
  void confirmRecoverSynchronizeModule();
  void confirmRecoverCleanupModule();
  void confirmStartupExternalModule();
  void confirmPrepareModule();
  void confirmStartModule();
  void confirmStopModule();
  void confirmInfraStopModule();
  void confirmDisconnectModule();
  void confirmTerminateModule();

 private:
  void confirm(const char* step);

  std::string mName;
};

}  // namespace kesh2
