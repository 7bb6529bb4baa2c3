// The directory utilities' seam for tests: the removal walk's budget of open
// levels made small, so that re-opening levels runs on small trees.
#pragma once

#include <cstddef>

namespace zel::dvcprx::vosk_morvek {

// The removal walks keep the streams or handles of at most that many levels
// open (at least two); 0 restores the default.
void setOpenLevelsForTesting(std::size_t levels);

}  // namespace zel::dvcprx::vosk_morvek
