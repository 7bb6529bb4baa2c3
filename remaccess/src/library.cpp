// The library: its static objects and its one export.
//
// The static objects are all defined in this unit, because only within one
// unit does C++ fix the order in which they are built (the order of their
// definitions) and destroyed (the reverse). The setting tables come before
// the module; the converters and the marker path after it.

#include "library.h"

#include <map>
#include <string>

#include "converters.h"
#include "dynamicdevicesettings.h"
#include "kesh2/Module.h"
#include "remdfdsettings.h"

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

// Numbers 41 to 43 are not in use.
const std::map<std::string, int> DfdSettingTable = {
    {"dfd_stop_type_after_full", 1},
    {"dfd_c0_sheet_exit_usage", 2},
    {"dfd_c1_end_of_set_usage", 3},
    {"dfd_c2_cycle_up_usage", 4},
    {"dfd_c3_end_of_job_usage", 5},
    {"dfd_c4_large_paper_format_usage", 6},
    {"dfd_c6_finish_application_usage", 7},
    {"dfd_c7_finish_application_usage", 8},
    {"dfd_s0_off_line_usage", 9},
    {"dfd_s1_faulted_usage", 10},
    {"dfd_s2_full_usage", 11},
    {"dfd_s3_sheet_delivered_usage", 12},
    {"dfd_s4_set_delivered_usage", 13},
    {"dfd_s5_req_opt_sheet_interval_usage", 14},
    {"dfd_s6_req_opt_set_interval_usage", 15},
    {"dfd_s7_req_opt_set_delay_usage", 16},
    {"dfd_c0_sheet_exit_pulse", 17},
    {"dfd_c1_end_of_set_pulse", 18},
    {"dfd_c3_end_of_job_pulse", 19},
    {"dfd_c0_sheet_exit_delay", 20},
    {"dfd_c1_end_of_set_delay", 21},
    {"dfd_c3_end_of_job_delay", 22},
    {"dfd_c2_cycle_up_time", 23},
    {"dfd_c2_cycle_down_time", 24},
    {"dfd_c4_threshold_size", 25},
    {"dfd_c4_switch_delay", 26},
    {"dfd_c0_min_sheet_interval", 27},
    {"dfd_c0_opt_sheet_interval", 28},
    {"dfd_c1_min_set_interval", 29},
    {"dfd_c1_opt_set_interval", 30},
    {"dfd_c1_min_set_gap", 31},
    {"dfd_c1_opt_set_gap", 32},
    {"dfd_c3_min_job_gap", 33},
    {"dfd_edge_paperpath_sensor", 34},
    {"dfd_timeout_s3", 35},
    {"dfd_timeout_s4", 36},
    {"dfd_c5_c6_bypass_delay", 37},
    {"dfd_c5_c6_job_destination_usage", 38},
    {"dfd_c5_c6_job_destination_switch_delay", 39},
    {"dfd_nof_sets_after_full", 40},
    {"dfd_in_velocity", 44},
    {"dfd_in_pinch_position", 45},
};

namespace {

// Construction happens while the library is loading, so the RemLin constructor may read the two
// setting tables above but not the converters or the marker path below, which do not exist yet.
// Unloading runs the other way: by the time this reference is dropped the converters and the path
// are gone, while the tables still stand. Moving this definition changes what the constructor and
// destructor may use. The const fixes the pointer, not the RemLin it points to.
const std::shared_ptr<RemLin> gModule = std::make_shared<RemLin>();

}  // namespace

// The right-hand side names an attribute, not a level: this table picks where a toner's level is
// kept, and TonerLevelConverter pairs the level itself. For cyan at low, the attribute is
// ATTR_TONER_REPLACEMENT_LEVEL_C and TONER_LEVEL_LOW pairs with TONER_REPLACEMENT_LEVEL_LOW. All
// four entries have the same types, so a swapped pair would still compile and mix up two colours.
// Only the four toners have an entry.
const zel::lang::Converter<Consumable, RemAttributeIDEnum> ConsumableConverter{
    {zel::iface::tepi::CONSUMABLE_TONER_CYAN, ATTR_TONER_REPLACEMENT_LEVEL_C},
    {zel::iface::tepi::CONSUMABLE_TONER_MAGENTA, ATTR_TONER_REPLACEMENT_LEVEL_M},
    {zel::iface::tepi::CONSUMABLE_TONER_YELLOW, ATTR_TONER_REPLACEMENT_LEVEL_Y},
    {zel::iface::tepi::CONSUMABLE_TONER_BLACK, ATTR_TONER_REPLACEMENT_LEVEL_K}};

// Here the stored enumeration comes first and the connector's second. Values are paired by
// enumerator, so the two enumerations need not share their numbering; a level added to either of
// them needs its own pair here. Each value occurs once, which keeps the pairing unambiguous in
// both directions.
const zel::lang::Converter<RemTonerReplacementLevelEnum, TonerLevel> TonerLevelConverter{
    {TONER_REPLACEMENT_LEVEL_NORMAL, TONER_LEVEL_NORMAL},
    {TONER_REPLACEMENT_LEVEL_LOW, TONER_LEVEL_LOW},
    {TONER_REPLACEMENT_LEVEL_NEAR_EMPTY, TONER_LEVEL_NEAR_EMPTY},
    {TONER_REPLACEMENT_LEVEL_EMPTY, TONER_LEVEL_EMPTY}};

// Not supported is a state of its own beside inactive, so the three values cannot be folded into a
// boolean without losing that difference.
const zel::lang::Converter<RemDeathMensSwitchEnum, DeathMensSwitchState> DeathMensSwitchConverter{
    {REM_DEATH_MENS_SWITCH_NOT_SUPPORTED, DEATH_MENS_SWITCH_NOT_SUPPORTED},
    {REM_DEATH_MENS_SWITCH_INACTIVE, DEATH_MENS_SWITCH_INACTIVE},
    {REM_DEATH_MENS_SWITCH_ACTIVE, DEATH_MENS_SWITCH_ACTIVE}};

// The punch-or-crease value has its own pair; it is not put together from the two entries before
// it.
const zel::lang::Converter<RemKoltraDieConfigurationEnum, KoltraDieConfiguration>
    KoltraDieConfigurationConverter{
        {REM_KOLTRA_DIE_CONFIGURATION_PUNCH, KOLTRA_DIE_CONFIGURATION_PUNCH},
        {REM_KOLTRA_DIE_CONFIGURATION_CREASE, KOLTRA_DIE_CONFIGURATION_CREASE},
        {REM_KOLTRA_DIE_CONFIGURATION_PUNCH_OR_CREASE, KOLTRA_DIE_CONFIGURATION_PUNCH_OR_CREASE}};

// Hands out a reference to the static pointer itself, so the use count stays as it is; a caller
// that needs the module for longer takes a copy. Static initialisers in other units must not call
// this, since their order relative to gModule is not fixed.
const std::shared_ptr<RemLin>& moduleSingleton() { return gModule; }

// The doubled backslash is an escape: the string holds a single one after the drive letter. As the
// last static defined here, it is the first to be destroyed.
const std::string gManualFirmwareMarkerPath = "D:\\manualfirmwareinstalled";

}  // namespace zel::dvcprx::vosk_morvek

#if defined(_WIN32)
// Places the function in the DLL's export table, where a lookup by name can find it.
#define VM_EXPORT __declspec(dllexport)
#else
// Keeps the symbol visible even when the library is built with hidden visibility as the default.
#define VM_EXPORT __attribute__((visibility("default")))
#endif

// The framework finds the module by its name through this function.
extern "C" VM_EXPORT kesh2::IModule* GetKesh2Module(const std::string& name) {
  // The name goes to the framework's own lookup unchecked, so the answer for an unknown name is
  // whatever GetModule gives. The result is a raw pointer and carries no share in the module's
  // ownership. C linkage keeps the exported name unmangled, but the parameter is still a
  // std::string, so caller and library must agree on its binary layout.
  return kesh2::Module::GetModule(name);
}
