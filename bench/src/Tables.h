#pragma once

// The setting tables as data for the baselines and the models: the baselines
// walk these plain arrays, the models hold their attributes and items. A copy
// of the module's tables, since the binary that loads the shipped library
// links no unit of the module; tests/unit/bench_tables_test.cpp checks it
// row for row against the module's own.

#include <array>
#include <utility>

#include "interfaces/persisttypes.h"

namespace vm::bench {

// Neither field identifies an entry alone. ATTR_TRIM_WIDTH_ADJUST has six entries, settings 46 to
// 51, and setting 8 stands under both ATTR_FIXING_TEMPERATURE_MODE_SWITCH and
// ATTR_FIXING_TEMPERATURE_MODE_SWITCH2. A lookup by attribute therefore has to go through the
// whole run of equal attributes. When adding an entry, raise the array's size too: too many
// entries fail to compile, but too few leave zero-filled ones at the end.
struct DynamicSettingEntry {
  RemAttributeIDEnum attribute;
  // Not an index into the table: the numbers run from 0 to 63 with gaps, such as 13 to 15, and 0
  // is a real setting, so it cannot mean "none".
  int setting;
};

// The dynamic-setting table in its iteration order: ascending attribute
// number, equal attributes by ascending setting.
inline constexpr std::array<DynamicSettingEntry, 58> kDynamicSettingEntries{{
    {ATTR_SLEEP_MODE_ENERGY_USE, 60},
    {ATTR_CHANGE_ENERGY_SAVER_MODE, 59},
    {ATTR_PERFECT_BINDER_ENERGY_SAVE_MODE_TIMER, 61},
    {ATTR_PERFECT_BINDER_END_ENERGY_SAVE_MODE, 62},
    {ATTR_DOUBLE_STAPLE_SPACE_ADJUSTMENT, 31},
    {ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_LEFT, 11},
    {ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_RIGHT, 12},
    {ATTR_FIXING_ROLLER_AUTO_REFRESH_LEVEL, 10},
    {ATTR_TAIL_END_COLOR_FADING, 4},
    {ATTR_WHITE_GAP_CORRECTION, 5},
    {ATTR_LOW_TEMPERATURE_ENVIRONMENT_MODE, 7},
    {ATTR_UNEVEN_GLOSS_CORRECTION, 6},
    {ATTR_ADJUST_SADDLE_STITCH_FOLD_POSITION, 18},
    {ATTR_FIXING_TEMPERATURE_MODE_SWITCH, 8},
    {ATTR_FIXING_TEMPERATURE_MODE_SWITCH2, 8},
    {ATTR_PRODUCTIVITY_PRIORITY_MANUAL_VALUE, 9},
    {ATTR_COMPRESSION_METHOD_MIXED, 26},
    {ATTR_COLOR_CAST_CORRECTION_CYAN, 1},
    {ATTR_COLOR_CAST_CORRECTION_MAGENTA, 2},
    {ATTR_COLOR_CAST_CORRECTION_YELLOW, 3},
    {ATTR_COLOR_CAST_CORRECTION_BLACK, 0},
    {ATTR_RIGHT_ANGULAR_ADJUSTMENT, 16},
    {ATTR_RIGHT_SLANT_ADJUSTMENT, 17},
    {ATTR_ADJUST_C_FOLD_POSITION, 19},
    {ATTR_ADJUST_Z_FOLD_POSITION, 23},
    {ATTR_ADJUST_ACCORDION_Z_FOLD_POSITION, 24},
    {ATTR_ADJUST_DOUBLE_PARALLEL_FOLD_POSITION_A, 20},
    {ATTR_ADJUST_DOUBLE_PARALLEL_FOLD_POSITION_B, 21},
    {ATTR_ADJUST_HALF_FOLD_POSITION, 22},
    {ATTR_STREAK_PREVENTION, 25},
    {ATTR_RASTER_NORMAL, 27},
    {ATTR_RASTER_FINE, 28},
    {ATTR_DEXPRS, 58},
    {ATTR_2SHEET_SADDLE_IMPROVEMENT, 63},
    {ATTR_HIGH_VOLUME_MODE_ENABLED, 54},
    {ATTR_SPECIAL_SMOOTHING, 32},
    {ATTR_DRUM_TEMPERATURE_ADJUSTMENT, 33},
    {ATTR_FX_MODE_1, 34},
    {ATTR_FX_MODE_2, 35},
    {ATTR_FX_MODE, 36},
    {ATTR_PRIORITY_FCOT_COLOR_BW, 42},
    {ATTR_DOUBLE_STAPLE_SPEED_PRIORITY, 39},
    {ATTR_TRIM_WIDTH_ADJUST, 46},
    {ATTR_TRIM_WIDTH_ADJUST, 47},
    {ATTR_TRIM_WIDTH_ADJUST, 48},
    {ATTR_TRIM_WIDTH_ADJUST, 49},
    {ATTR_TRIM_WIDTH_ADJUST, 50},
    {ATTR_TRIM_WIDTH_ADJUST, 51},
    {ATTR_PB_FINE_ADJUST_H, 40},
    {ATTR_PB_FINE_ADJUST_V, 41},
    {ATTR_ADJUST_NEAT_STACKING_WHEN_STAPLING, 43},
    {ATTR_ADJUST_NEAT_STACKING_UPPER_TRAY, 44},
    {ATTR_ADJUST_NEAT_STACKING_LOWER_TRAY, 45},
    {ATTR_EJECT_THIN_PAPER_PRIORITY, 52},
    {ATTR_PB_HEATING_UP_KEEP_JOB_ORDER, 53},
    {ATTR_MORVEK_ENGINE_SLOG_TIM, 55},
    {ATTR_MORVEK_ENGINE_REBOOT_LOG_BEHAVIOR, 56},
    {ATTR_PRINT_TRAYS_EMPTY, 57},
}};

// Here both fields are unique, so a name leads to one number and back. The numbers run from 1 to
// 45 without 41 to 43. An array size larger than the list would leave entries with a null name at
// the end.
struct DfdEntry {
  // Points to a string literal, so it stays valid for the whole run and nobody frees it. Compare
  // the characters, not the pointers.
  const char* name;
  int number;
};

// The DFD items in the platform map's order (by name).
inline constexpr std::array<DfdEntry, 42> kDfdEntries{{
    {"dfd_c0_min_sheet_interval", 27},
    {"dfd_c0_opt_sheet_interval", 28},
    {"dfd_c0_sheet_exit_delay", 20},
    {"dfd_c0_sheet_exit_pulse", 17},
    {"dfd_c0_sheet_exit_usage", 2},
    {"dfd_c1_end_of_set_delay", 21},
    {"dfd_c1_end_of_set_pulse", 18},
    {"dfd_c1_end_of_set_usage", 3},
    {"dfd_c1_min_set_gap", 31},
    {"dfd_c1_min_set_interval", 29},
    {"dfd_c1_opt_set_gap", 32},
    {"dfd_c1_opt_set_interval", 30},
    {"dfd_c2_cycle_down_time", 24},
    {"dfd_c2_cycle_up_time", 23},
    {"dfd_c2_cycle_up_usage", 4},
    {"dfd_c3_end_of_job_delay", 22},
    {"dfd_c3_end_of_job_pulse", 19},
    {"dfd_c3_end_of_job_usage", 5},
    {"dfd_c3_min_job_gap", 33},
    {"dfd_c4_large_paper_format_usage", 6},
    {"dfd_c4_switch_delay", 26},
    {"dfd_c4_threshold_size", 25},
    {"dfd_c5_c6_bypass_delay", 37},
    {"dfd_c5_c6_job_destination_switch_delay", 39},
    {"dfd_c5_c6_job_destination_usage", 38},
    {"dfd_c6_finish_application_usage", 7},
    {"dfd_c7_finish_application_usage", 8},
    {"dfd_edge_paperpath_sensor", 34},
    {"dfd_in_pinch_position", 45},
    {"dfd_in_velocity", 44},
    {"dfd_nof_sets_after_full", 40},
    {"dfd_s0_off_line_usage", 9},
    {"dfd_s1_faulted_usage", 10},
    {"dfd_s2_full_usage", 11},
    {"dfd_s3_sheet_delivered_usage", 12},
    {"dfd_s4_set_delivered_usage", 13},
    {"dfd_s5_req_opt_sheet_interval_usage", 14},
    {"dfd_s6_req_opt_set_interval_usage", 15},
    {"dfd_s7_req_opt_set_delay_usage", 16},
    {"dfd_stop_type_after_full", 1},
    {"dfd_timeout_s3", 35},
    {"dfd_timeout_s4", 36},
}};

// Engine-information items outside the table, one DFD-like and one not,
// sorting between the table's names and after them: neither observed nor sent,
// but each full send must look at them.
inline constexpr std::array<const char*, 2> kItemsOutsideTheTable{{
    "dfd_c8_spare_usage",
    "engine_speed",
}};

}  // namespace vm::bench
