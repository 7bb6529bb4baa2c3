// The library: its static objects and its one export.
//
// The static objects are all defined in this unit, because only within one
// unit does C++ fix the order in which they are built (the order of their
// definitions) and destroyed (the reverse). The setting tables come before
// the module; the converters and the marker path after it.

#include "library.h"

#include <string>

#include "converters.h"
#include "kesh2/Module.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

const std::shared_ptr<RemLin> gModule = std::make_shared<RemLin>();

}  // namespace

const zel::lang::Converter<Consumable, RemAttributeIDEnum> ConsumableConverter{
    {zel::iface::tepi::CONSUMABLE_TONER_CYAN, ATTR_TONER_REPLACEMENT_LEVEL_C},
    {zel::iface::tepi::CONSUMABLE_TONER_MAGENTA, ATTR_TONER_REPLACEMENT_LEVEL_M},
    {zel::iface::tepi::CONSUMABLE_TONER_YELLOW, ATTR_TONER_REPLACEMENT_LEVEL_Y},
    {zel::iface::tepi::CONSUMABLE_TONER_BLACK, ATTR_TONER_REPLACEMENT_LEVEL_K}};

const zel::lang::Converter<RemTonerReplacementLevelEnum, TonerLevel> TonerLevelConverter{
    {TONER_REPLACEMENT_LEVEL_NORMAL, TONER_LEVEL_NORMAL},
    {TONER_REPLACEMENT_LEVEL_LOW, TONER_LEVEL_LOW},
    {TONER_REPLACEMENT_LEVEL_NEAR_EMPTY, TONER_LEVEL_NEAR_EMPTY},
    {TONER_REPLACEMENT_LEVEL_EMPTY, TONER_LEVEL_EMPTY}};

const zel::lang::Converter<RemDeathMensSwitchEnum, DeathMensSwitchState> DeathMensSwitchConverter{
    {REM_DEATH_MENS_SWITCH_NOT_SUPPORTED, DEATH_MENS_SWITCH_NOT_SUPPORTED},
    {REM_DEATH_MENS_SWITCH_INACTIVE, DEATH_MENS_SWITCH_INACTIVE},
    {REM_DEATH_MENS_SWITCH_ACTIVE, DEATH_MENS_SWITCH_ACTIVE}};

const zel::lang::Converter<RemKoltraDieConfigurationEnum, KoltraDieConfiguration>
    KoltraDieConfigurationConverter{
        {REM_KOLTRA_DIE_CONFIGURATION_PUNCH, KOLTRA_DIE_CONFIGURATION_PUNCH},
        {REM_KOLTRA_DIE_CONFIGURATION_CREASE, KOLTRA_DIE_CONFIGURATION_CREASE},
        {REM_KOLTRA_DIE_CONFIGURATION_PUNCH_OR_CREASE, KOLTRA_DIE_CONFIGURATION_PUNCH_OR_CREASE}};

const std::shared_ptr<RemLin>& moduleSingleton() { return gModule; }

}  // namespace zel::dvcprx::vosk_morvek

#if defined(_WIN32)
#define VM_EXPORT __declspec(dllexport)
#else
#define VM_EXPORT __attribute__((visibility("default")))
#endif

// The framework finds the module by its name through this function.
extern "C" VM_EXPORT kesh2::IModule* GetKesh2Module(const std::string& name) {
  return kesh2::Module::GetModule(name);
}
