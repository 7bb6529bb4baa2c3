// The world of the benchmark binary: the module's units linked in, the
// module made and registered as the framework registers it.

#include "World.h"
#include "remlin.h"

namespace vm::bench {

void World::start() {
  prepare();
  auto module = std::make_shared<zel::dvcprx::vosk_morvek::RemLin>();
  module->registerModule();
  finish(module, [module] { module->disconnectModule(); });
}

}  // namespace vm::bench
