// The counting allocator: the global operator new replaced, counting on the
// calling thread and on all threads together.
#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace vm::bench {
namespace {

// Per thread, so that counting adds no shared write to the threaded runs.
thread_local std::uint64_t tAllocations = 0;

// The same counts in slots that any thread may add up: each thread takes a
// slot of its own when it first allocates (more threads than slots share
// them), so the counting still writes no line another thread writes.
constexpr std::size_t kSlots = 256;
struct alignas(128) Slot {
  std::atomic<std::uint64_t> allocations{0};
};
Slot gSlots[kSlots];
std::atomic<std::size_t> gNextSlot{0};
thread_local Slot* tSlot = nullptr;

void count() {
  ++tAllocations;
  if (tSlot == nullptr) {
    tSlot = &gSlots[gNextSlot.fetch_add(1, std::memory_order_relaxed) % kSlots];
  }
  tSlot->allocations.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t size) {
  count();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  count();
  const auto align = static_cast<std::size_t>(alignment);
  const std::size_t rounded = (size + align - 1) / align * align;
  if (void* memory = std::aligned_alloc(align, rounded == 0 ? align : rounded)) {
    return memory;
  }
  throw std::bad_alloc();
}

}  // namespace

std::uint64_t allocationsOnThisThread() { return tAllocations; }

std::uint64_t allocationsOnAllThreads() {
  std::uint64_t total = 0;
  for (const Slot& slot : gSlots) {
    total += slot.allocations.load(std::memory_order_relaxed);
  }
  return total;
}

}  // namespace vm::bench

void* operator new(std::size_t size) { return vm::bench::allocate(size); }
void* operator new[](std::size_t size) { return vm::bench::allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return vm::bench::allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return vm::bench::allocateAligned(size, alignment);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return vm::bench::allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return vm::bench::allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
