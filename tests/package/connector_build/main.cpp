// A connector's own code against the devel component: it implements the
// connector interface the module calls and compares and names the tepi value
// types, whose operations the package's tepi library defines.
#include <iostream>
#include <memory>
#include <type_traits>
#include <utility>

#include "connector/IVoskMorvekConnector.h"
#include "kesh2/Module.h"
#include "vosk_morvek/IRemAccess.h"

namespace {

namespace vosk = zel::dvcprx::vosk_morvek;
namespace tepi = zel::iface::tepi;

class Connector : public vosk::IVoskMorvekConnector {
 public:
  void setRemAccess(std::shared_ptr<vosk::IRemAccess> remAccess) override {
    mRemAccess = std::move(remAccess);
  }

 private:
  std::shared_ptr<vosk::IRemAccess> mRemAccess;
};

// The framework's module type, as GetKesh2Module returns it.
static_assert(std::is_abstract_v<kesh2::IModule>);

}  // namespace

int main() {
  Connector connector;
  connector.setRemAccess(nullptr);
  tepi::MediaInfo plain;
  plain.setName("Plain");
  tepi::TrayInfo tray;
  tray.setMedia(plain);
  const bool same = tray == tepi::TrayInfo(tray) && tray != tepi::TrayInfo();
  std::cout << tepi::ToString(tepi::CONSUMABLE_TONER_BLACK) << ' ' << tepi::CONSUMABLE_DRUM << '\n';
  return same ? 0 : 1;
}
