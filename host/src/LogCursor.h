#pragma once

// How far one reader has come in a log that only grows.

#include <cstddef>
#include <iterator>
#include <vector>

namespace vm::host {

// The position of one reader in a log; each take hands out what is new
// since the last one and moves past it. Not locked: its owner guards it.
class LogCursor {
 public:
  // The entries of the whole log from the cursor on. A log shorter than the
  // cursor has been emptied since, and is read from its start.
  template <class T>
  std::vector<T> take(const std::vector<T>& all) {
    if (mPosition > all.size()) {
      mPosition = 0;
    }
    std::vector<T> fresh(std::next(all.begin(), static_cast<std::ptrdiff_t>(mPosition)), all.end());
    mPosition = all.size();
    return fresh;
  }

  // The entries a log hands out from a position on (read(position)).
  template <class Read>
  auto takeFrom(const Read& read) {
    auto fresh = read(mPosition);
    mPosition += fresh.size();
    return fresh;
  }

 private:
  std::size_t mPosition = 0;
};

}  // namespace vm::host
