#pragma once

// What the machine gives the run: the cores this process may use and how busy
// the machine is, printed beside the wall-clock figures they bear on.

namespace vm::bench {

// The cores the process may run on (its affinity mask), not the machine's
// hardware threads: a run pinned to two cores has two.
unsigned usableCores();

// The one-minute load average; negative when the system does not tell.
double loadAverage();

}  // namespace vm::bench
