#pragma once

// The engine-information library's interface: the connection that lists the
// items by name, and the observers of their value changes.

#include <boost/noncopyable.hpp>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engineinfo/EngineInformationItem.h"

namespace com_zel::si::EngineInformation {

// What the engine information raises when it cannot serve a call.
class EngineInformationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A client's connection to the engine information: the items present when
// it was made, by name. The items stay valid for as long as the connection
// exists, also after disconnect.
class EngineInformation : private boost::noncopyable {
 public:
  EngineInformation();
  ~EngineInformation();

  // The map does not change while the connection exists, except that
  // disconnect empties it.
  const std::map<std::string, EngineInformationItem*>& getAllEngineInformationItems() const;

  void disconnect();

 private:
  std::vector<std::shared_ptr<EngineInformationItem>> mKeptItems;
  std::map<std::string, EngineInformationItem*> mItems;
  bool mConnected;
};

}  // namespace com_zel::si::EngineInformation
