#include "interfaces/zellang_assertion.h"

#include "dmldus/dus.h"
#include "vosk_morvek/FatalError.h"

namespace zel::lang {

void Assertion::fatal(const char* component, const char* source, const char* function, int line,
                      const char* message) {
  // The message may hold any text the failing code met: it is an argument, never the format.
  dus_sds_log(source, line, function, component, dus_sds_fatal(1, 11504, "%s", message));
  throw zel::dvcprx::vosk_morvek::FatalError(message);
}

}  // namespace zel::lang
