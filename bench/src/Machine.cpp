// The cores the process may use, from its affinity mask, and the load average.
#include "Machine.h"

#include <sched.h>

#include <cstdlib>
#include <thread>

namespace vm::bench {

unsigned usableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) {
    return std::thread::hardware_concurrency();
  }
  return static_cast<unsigned>(CPU_COUNT(&cores));
}

double loadAverage() {
  double load = 0;
  return getloadavg(&load, 1) == 1 ? load : -1.0;
}

}  // namespace vm::bench
