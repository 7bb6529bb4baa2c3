#pragma once

#include <memory>

namespace zel::dvcprx::vosk_morvek {

class IRemAccess;

// The engine connector as the module sees it.
class IVoskMorvekConnector {
 public:
  virtual ~IVoskMorvekConnector() = default;

  static std::shared_ptr<IVoskMorvekConnector> getConnector();

  // The connector keeps the access and calls it from its own threads.
  virtual void setRemAccess(std::shared_ptr<IRemAccess> remAccess) = 0;
};

}  // namespace zel::dvcprx::vosk_morvek
