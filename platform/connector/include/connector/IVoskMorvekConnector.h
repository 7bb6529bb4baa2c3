#pragma once

/// @file
/// The engine connector as the module reaches it: IVoskMorvekConnector, whose
/// setRemAccess() hands the connector its IRemAccess.

#include <memory>

namespace zel::dvcprx::vosk_morvek {

class IRemAccess;

/// The engine connector as the module sees it: the module finds it through
/// getConnector() and hands it the access at the end of its registration.
class IVoskMorvekConnector {
 public:
  /// The connector library owns its instance.
  virtual ~IVoskMorvekConnector() = default;

  /// The connector library's instance; the module calls it once per
  /// registration, on the framework's thread.
  /// @return the connector, never null.
  static std::shared_ptr<IVoskMorvekConnector> getConnector();

  /// Receives the module's access, on the framework's thread, at the end of
  /// the module's registration: the active-object lock is free, so the sinks
  /// may be handed over from here. The connector keeps the access and calls
  /// it from its own threads.
  ///
  /// When this raises (on its own account or because a call it made into the
  /// access raised), the module undoes its registration and the error goes on
  /// to the framework: the access the connector kept belongs to an
  /// unregistered module. What the connector does then is in the connector
  /// guide, under "When setRemAccess fails".
  /// @param remAccess the module, sharing ownership with the module's own
  ///   pointer; never null.
  virtual void setRemAccess(std::shared_ptr<IRemAccess> remAccess) = 0;
};

}  // namespace zel::dvcprx::vosk_morvek
