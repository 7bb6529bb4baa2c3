#pragma once

// What the units of RemLin share: whichever file an operation sits in, its
// reports carry the module object's one source name (and the operation's
// qualified name, VM_FUNCTION(RemLin::operation)).

namespace zel::dvcprx::vosk_morvek::remlinunit {

inline constexpr const char* kSourceName =
    "dvcprx/morvek/dvcstatus/vosk_morvek/remaccess/src/remlin";

}  // namespace zel::dvcprx::vosk_morvek::remlinunit
