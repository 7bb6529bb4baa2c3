#pragma once

// One engine-information item: its name, its value and how the value is read,
// and the attaching of observers.

#include <boost/noncopyable.hpp>
#include <mutex>
#include <string>

#include "zellang/IObservable.h"

namespace com_zel::si::EngineInformation {

// How an item's value is to be read; only the numeric type carries an int.
enum EIValueType : int {
  EI_VALUE_TYPE_NONE = 0,
  EI_VALUE_TYPE_NUMERIC = 1,
  EI_VALUE_TYPE_TEXT = 2
};

// Who set an item's value last.
enum SetValueMethodEnum : int {
  SET_VALUE_METHOD_UNKNOWN = 0,
  SET_VALUE_METHOD_OPERATOR = 1,
  SET_VALUE_METHOD_ENGINE = 2,
  SET_VALUE_METHOD_DEFAULT = 3
};

class EngineInformationItem;
using IEngineInformationObserver = zel::lang::IObserver<EngineInformationItem>;

// One engine-information item. Its accessors may be called from any thread.
//
// Observers are told of each change of the item's value through
// IObserver::update(item), on the engine-information thread, one delivery at
// a time; the observer reads the item's current value, which may already be
// newer than the change that queued the delivery. After detach returns, the observer is not called
// again and a delivery that was running in it has finished, unless detach is called from within
// that delivery (then only the first holds). So an observer may be destroyed as soon as it has
// detached from every item it attached to.
class EngineInformationItem : public zel::lang::IObservable<EngineInformationItem>,
                              private boost::noncopyable {
 public:
  // Attaching an observer twice has no further effect; detaching one that is
  // not attached does nothing.
  void attach(IEngineInformationObserver* observer) override;
  void detach(IEngineInformationObserver* observer) override;
  ~EngineInformationItem() override;

  std::string getName() const;
  int getValue() const;
  EIValueType getValueType() const;
  SetValueMethodEnum getSetValueMethod() const;

  // For the stand-in's own units.
  EngineInformationItem(std::string name, int value, EIValueType valueType,
                        SetValueMethodEnum setValueMethod);
  void assign(int value, SetValueMethodEnum setValueMethod);
  // The name, without counting a call.
  const std::string& registeredName() const;
  void retype(EIValueType valueType);

 private:
  const std::string mName;
  mutable std::mutex mMutex;
  int mValue;
  EIValueType mValueType;
  SetValueMethodEnum mSetValueMethod;
};

}  // namespace com_zel::si::EngineInformation
