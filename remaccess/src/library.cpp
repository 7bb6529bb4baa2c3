// The library: its static objects and its one export.
//
// The static objects are all defined in this unit, because only within one
// unit does C++ fix the order in which they are built (the order of their
// definitions) and destroyed (the reverse). The setting tables come before
// the module; the converters and the marker path after it.

#include "library.h"

#include <map>
#include <string>

#include "dynamicdevicesettings.h"
#include "kesh2/Module.h"

namespace zel::dvcprx::vosk_morvek {

// Listed by setting number; the map orders it by attribute, and the six
// entries of ATTR_TRIM_WIDTH_ADJUST keep their order (settings 46 to 51).
const std::multimap<RemAttributeIDEnum, int> DynamicSettingTable = {
    {ATTR_COLOR_CAST_CORRECTION_BLACK, 0},
    {ATTR_COLOR_CAST_CORRECTION_CYAN, 1},
    {ATTR_COLOR_CAST_CORRECTION_MAGENTA, 2},
    {ATTR_COLOR_CAST_CORRECTION_YELLOW, 3},
    {ATTR_TAIL_END_COLOR_FADING, 4},
    {ATTR_WHITE_GAP_CORRECTION, 5},
    {ATTR_UNEVEN_GLOSS_CORRECTION, 6},
    {ATTR_LOW_TEMPERATURE_ENVIRONMENT_MODE, 7},
    {ATTR_FIXING_TEMPERATURE_MODE_SWITCH, 8},
    {ATTR_FIXING_TEMPERATURE_MODE_SWITCH2, 8},
    {ATTR_PRODUCTIVITY_PRIORITY_MANUAL_VALUE, 9},
    {ATTR_FIXING_ROLLER_AUTO_REFRESH_LEVEL, 10},
    {ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_LEFT, 11},
    {ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_RIGHT, 12},
    {ATTR_RIGHT_ANGULAR_ADJUSTMENT, 16},
    {ATTR_RIGHT_SLANT_ADJUSTMENT, 17},
    {ATTR_ADJUST_SADDLE_STITCH_FOLD_POSITION, 18},
    {ATTR_ADJUST_C_FOLD_POSITION, 19},
    {ATTR_ADJUST_DOUBLE_PARALLEL_FOLD_POSITION_A, 20},
    {ATTR_ADJUST_DOUBLE_PARALLEL_FOLD_POSITION_B, 21},
    {ATTR_ADJUST_HALF_FOLD_POSITION, 22},
    {ATTR_ADJUST_Z_FOLD_POSITION, 23},
    {ATTR_ADJUST_ACCORDION_Z_FOLD_POSITION, 24},
    {ATTR_STREAK_PREVENTION, 25},
    {ATTR_COMPRESSION_METHOD_MIXED, 26},
    {ATTR_RASTER_NORMAL, 27},
    {ATTR_RASTER_FINE, 28},
    {ATTR_DOUBLE_STAPLE_SPACE_ADJUSTMENT, 31},
    {ATTR_SPECIAL_SMOOTHING, 32},
    {ATTR_DRUM_TEMPERATURE_ADJUSTMENT, 33},
    {ATTR_FX_MODE_1, 34},
    {ATTR_FX_MODE_2, 35},
    {ATTR_FX_MODE, 36},
    {ATTR_DOUBLE_STAPLE_SPEED_PRIORITY, 39},
    {ATTR_PB_FINE_ADJUST_H, 40},
    {ATTR_PB_FINE_ADJUST_V, 41},
    {ATTR_PRIORITY_FCOT_COLOR_BW, 42},
    {ATTR_ADJUST_NEAT_STACKING_WHEN_STAPLING, 43},
    {ATTR_ADJUST_NEAT_STACKING_UPPER_TRAY, 44},
    {ATTR_ADJUST_NEAT_STACKING_LOWER_TRAY, 45},
    {ATTR_TRIM_WIDTH_ADJUST, 46},
    {ATTR_TRIM_WIDTH_ADJUST, 47},
    {ATTR_TRIM_WIDTH_ADJUST, 48},
    {ATTR_TRIM_WIDTH_ADJUST, 49},
    {ATTR_TRIM_WIDTH_ADJUST, 50},
    {ATTR_TRIM_WIDTH_ADJUST, 51},
    {ATTR_EJECT_THIN_PAPER_PRIORITY, 52},
    {ATTR_PB_HEATING_UP_KEEP_JOB_ORDER, 53},
    {ATTR_HIGH_VOLUME_MODE_ENABLED, 54},
    {ATTR_MORVEK_ENGINE_SLOG_TIM, 55},
    {ATTR_MORVEK_ENGINE_REBOOT_LOG_BEHAVIOR, 56},
    {ATTR_PRINT_TRAYS_EMPTY, 57},
    {ATTR_DEXPRS, 58},
    {ATTR_CHANGE_ENERGY_SAVER_MODE, 59},
    {ATTR_SLEEP_MODE_ENERGY_USE, 60},
    {ATTR_PERFECT_BINDER_ENERGY_SAVE_MODE_TIMER, 61},
    {ATTR_PERFECT_BINDER_END_ENERGY_SAVE_MODE, 62},
    {ATTR_2SHEET_SADDLE_IMPROVEMENT, 63},
};

namespace {

const std::shared_ptr<RemLin> gModule = std::make_shared<RemLin>();

}  // namespace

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
