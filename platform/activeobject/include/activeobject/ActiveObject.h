#pragma once

// The active-object library's interface: named active objects, each with a lock
// that a thread may take more than once.

#include <memory>
#include <string>

namespace zel::iface::ao {

// An active object: a named lock that a thread may take more than once.
class IActiveObject {
 public:
  virtual ~IActiveObject() = default;

  virtual const std::string& getName() const = 0;
  // Whether the calling thread holds the lock.
  virtual bool isLocked() const = 0;
  virtual void lock() = 0;
  virtual void unlock() = 0;

  // Holds the lock from construction until unlock() or destruction.
  class scoped_lock {
   public:
    explicit scoped_lock(std::shared_ptr<IActiveObject> object);
    ~scoped_lock();
    scoped_lock(const scoped_lock&) = delete;
    scoped_lock& operator=(const scoped_lock&) = delete;

    void unlock();

   private:
    std::shared_ptr<IActiveObject> mObject;
    bool mHeld;
  };
};

class IObjectFactory {
 public:
  virtual ~IObjectFactory() = default;

  static std::shared_ptr<IObjectFactory> GetObjectFactory();

  // The active object of that name made earlier by this factory, or null.
  virtual std::shared_ptr<IActiveObject> findActiveObject(const std::string& name) = 0;
  virtual std::shared_ptr<IActiveObject> createActiveObject(const std::string& name) = 0;
};

}  // namespace zel::iface::ao
