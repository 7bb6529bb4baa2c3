/*
 * Gives attributes, resource types and three stored enumerations their numbers, and declares the
 * conversions between numbers and names. A single macro list pairs each attribute name with its
 * number; it is expanded here into the enumerators and again in the source file into the lookup
 * table, so an attribute added to the list reaches both. Attribute ids convert in both directions,
 * the stored enumerations only from value to name. An unknown attribute number still yields a
 * text, whereas an unknown value of a stored enumeration ends in an error. Resource types get only
 * a number type here, without names.
 */
#pragma once

// Identifiers of the persistence service: attribute ids, resource type
// numbers and the enumerations stored in attributes. They live in the global
// namespace, as the persistence interface library declares them.

#include <string>

// Every attribute the module uses, with its number: X(name, number).
#define VM_PERSIST_ATTRIBUTES(X)                          \
  X(ATTR_MEDIA_TYPE_ID, 44)                               \
  X(ATTR_ORIENTED, 46)                                    \
  X(ATTR_PAPER_FORMAT_ID, 49)                             \
  X(ATTR_FEED_DIRECTION, 50)                              \
  X(ATTR_WEIGHT, 58)                                      \
  X(ATTR_NAME, 62)                                        \
  X(ATTR_ID, 76)                                          \
  X(ATTR_WIDTH, 90)                                       \
  X(ATTR_LENGTH, 91)                                      \
  X(ATTR_ENABLED, 92)                                     \
  X(ATTR_ID_STRING, 133)                                  \
  X(ATTR_TRAY_POSITION, 135)                              \
  X(ATTR_VALUE, 136)                                      \
  X(ATTR_PRESENT, 228)                                    \
  X(ATTR_INPUT_DISABLED_REASON, 253)                      \
  X(ATTR_SHEET_DEFINED, 328)                              \
  X(ATTR_SHRED_NB_PASSES, 349)                            \
  X(ATTR_SLIDER_MIN_X, 374)                               \
  X(ATTR_SLIDER_MAX_X, 375)                               \
  X(ATTR_SLIDER_MIN_Z, 376)                               \
  X(ATTR_SLIDER_MAX_Z, 377)                               \
  X(ATTR_TRAY_STATUS, 386)                                \
  X(ATTR_MIN_FILL_LEVEL_PERCENTAGE, 387)                  \
  X(ATTR_CURRENT_SEPARATION_ENABLED, 402)                 \
  X(ATTR_IN_USE, 404)                                     \
  X(ATTR_MEDIA_DESCRIPTION, 408)                          \
  X(ATTR_MEDIA_COLOR, 409)                                \
  X(ATTR_PUNCHCOUNT, 410)                                 \
  X(ATTR_CYCLELENGTH, 411)                                \
  X(ATTR_SLEEP_MODE_ENERGY_USE, 617)                      \
  X(ATTR_CHANGE_ENERGY_SAVER_MODE, 618)                   \
  X(ATTR_PERFECT_BINDER_ENERGY_SAVE_MODE_TIMER, 619)      \
  X(ATTR_PERFECT_BINDER_END_ENERGY_SAVE_MODE, 620)        \
  X(ATTR_MAX_FILL_HEIGHT_VALUE, 686)                      \
  X(ATTR_DOUBLE_STAPLE_SPACE_ADJUSTMENT, 749)             \
  X(ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_LEFT, 751)  \
  X(ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_RIGHT, 752) \
  X(ATTR_FIXING_ROLLER_AUTO_REFRESH_LEVEL, 753)           \
  X(ATTR_TAIL_END_COLOR_FADING, 755)                      \
  X(ATTR_WHITE_GAP_CORRECTION, 756)                       \
  X(ATTR_LOW_TEMPERATURE_ENVIRONMENT_MODE, 757)           \
  X(ATTR_UNEVEN_GLOSS_CORRECTION, 758)                    \
  X(ATTR_ADJUST_SADDLE_STITCH_FOLD_POSITION, 760)         \
  X(ATTR_FIXING_TEMPERATURE_MODE_SWITCH, 761)             \
  X(ATTR_FIXING_TEMPERATURE_MODE_SWITCH2, 762)            \
  X(ATTR_PRODUCTIVITY_PRIORITY_MANUAL_VALUE, 763)         \
  X(ATTR_COMPRESSION_METHOD_MIXED, 784)                   \
  X(ATTR_COLOR_CAST_CORRECTION_CYAN, 797)                 \
  X(ATTR_COLOR_CAST_CORRECTION_MAGENTA, 798)              \
  X(ATTR_COLOR_CAST_CORRECTION_YELLOW, 799)               \
  X(ATTR_COLOR_CAST_CORRECTION_BLACK, 800)                \
  X(ATTR_RIGHT_ANGULAR_ADJUSTMENT, 822)                   \
  X(ATTR_RIGHT_SLANT_ADJUSTMENT, 823)                     \
  X(ATTR_ENGINE_LOGGING_ENABLED, 824)                     \
  X(ATTR_ADJUST_C_FOLD_POSITION, 854)                     \
  X(ATTR_ADJUST_Z_FOLD_POSITION, 857)                     \
  X(ATTR_ADJUST_ACCORDION_Z_FOLD_POSITION, 858)           \
  X(ATTR_ADJUST_DOUBLE_PARALLEL_FOLD_POSITION_A, 859)     \
  X(ATTR_ADJUST_DOUBLE_PARALLEL_FOLD_POSITION_B, 860)     \
  X(ATTR_ADJUST_HALF_FOLD_POSITION, 861)                  \
  X(ATTR_STREAK_PREVENTION, 862)                          \
  X(ATTR_RASTER_NORMAL, 864)                              \
  X(ATTR_RASTER_FINE, 865)                                \
  X(ATTR_DEXPRS, 894)                                     \
  X(ATTR_2SHEET_SADDLE_IMPROVEMENT, 915)                  \
  X(ATTR_HIGH_VOLUME_MODE_ENABLED, 916)                   \
  X(ATTR_SET_SHIFTING_OFFSET, 974)                        \
  X(ATTR_DATE_TIME_LAST_SHADING_CORRECTION, 987)          \
  X(ATTR_DATE_TIME_LAST_AUTO_GRADATION_ADJUSTMENT, 988)   \
  X(ATTR_SPECIAL_SMOOTHING, 1119)                         \
  X(ATTR_DRUM_TEMPERATURE_ADJUSTMENT, 1120)               \
  X(ATTR_FX_MODE_1, 1121)                                 \
  X(ATTR_FX_MODE_2, 1122)                                 \
  X(ATTR_FX_MODE, 1123)                                   \
  X(ATTR_GRADATION_ADJ_DURING_PRINTING, 1124)             \
  X(ATTR_AUTO_FW_UPGRADE_BUNDLE_NAME, 1125)               \
  X(ATTR_PRIORITY_FCOT_COLOR_BW, 1131)                    \
  X(ATTR_DOUBLE_STAPLE_SPEED_PRIORITY, 1132)              \
  X(ATTR_TRIM_WIDTH_ADJUST, 1133)                         \
  X(ATTR_PB_FINE_ADJUST_H, 1134)                          \
  X(ATTR_PB_FINE_ADJUST_V, 1135)                          \
  X(ATTR_ADJUST_NEAT_STACKING_WHEN_STAPLING, 1136)        \
  X(ATTR_ADJUST_NEAT_STACKING_UPPER_TRAY, 1137)           \
  X(ATTR_ADJUST_NEAT_STACKING_LOWER_TRAY, 1138)           \
  X(ATTR_EJECT_THIN_PAPER_PRIORITY, 1139)                 \
  X(ATTR_PB_HEATING_UP_KEEP_JOB_ORDER, 1141)              \
  X(ATTR_TONER_REPLACEMENT_LEVEL_C, 1176)                 \
  X(ATTR_TONER_REPLACEMENT_LEVEL_M, 1177)                 \
  X(ATTR_TONER_REPLACEMENT_LEVEL_Y, 1178)                 \
  X(ATTR_TONER_REPLACEMENT_LEVEL_K, 1179)                 \
  X(ATTR_MORVEK_ENGINE_SLOG_TIM, 1219)                    \
  X(ATTR_MORVEK_ENGINE_REBOOT_LOG_BEHAVIOR, 1220)         \
  X(ATTR_PRINT_TRAYS_EMPTY, 1234)                         \
  X(ATTR_LONG_SHEETS_SUPPORTED, 1237)                     \
  X(ATTR_KOLTRA_DIE_CONFIGURATION, 1254)                  \
  X(ATTR_QUARLINE_ENVELOPEKIT_INSTALLED, 1271)            \
  X(ATTR_DEATH_MENS_SWITCH, 1354)

// Attribute ids run from 0 to 1448; only the ones the module uses are named.
enum RemAttributeIDEnum : int {
// Turns each pair of the list into an enumerator, so X(ATTR_ID, 76) becomes ATTR_ID = 76 followed
// by a comma. The comma left after the last entry is allowed in an enumeration. The macro is
// undefined straight afterwards so that it does not reach the files including this header.
#define VM_ATTRIBUTE_ENUMERATOR(name, number) name = number,
  VM_PERSIST_ATTRIBUTES(VM_ATTRIBUTE_ENUMERATOR)
#undef VM_ATTRIBUTE_ENUMERATOR
};

// The bound is inclusive: a table indexed directly by attribute id needs 1449 places, for 0 to
// 1448. It lies above the highest named id, 1354, so it cannot be derived from the list and has to
// be kept by hand.
constexpr int kLastAttributeId = 1448;

// Resource types are plain numbers to the module: RemResourceTypeID{165}.
enum RemResourceTypeID : int {};

// RemAttributeValue has a constructor for this type that stores the number as its integer, the
// enumerator's name as its text, and kind 167. Renumbering or renaming an enumerator therefore
// changes the attribute values that are built from it, and they no longer compare equal to ones
// stored earlier.
enum RemTonerReplacementLevelEnum : int {
  TONER_REPLACEMENT_LEVEL_NORMAL = 0,
  TONER_REPLACEMENT_LEVEL_LOW = 1,
  TONER_REPLACEMENT_LEVEL_NEAR_EMPTY = 2,
  // The numbers run without gaps from 0 to this one and rise as the toner runs out, so a larger
  // value means less toner. ToString has a case for each of the four; a further level needs its
  // own case there, or naming it raises the error.
  TONER_REPLACEMENT_LEVEL_EMPTY = 3
};

// An attribute value made from this type gets kind 182, with the number as integer and the name as
// text. REM_DEATH_MENS_SWITCH_ACTIVE, for instance, becomes kind 182, integer 2 and the text
// "REM_DEATH_MENS_SWITCH_ACTIVE".
enum RemDeathMensSwitchEnum : int {
  // Zero means that there is no switch to report on, which is different from a switch that is
  // present but inactive. Testing the value as a boolean would count the inactive state, 1, as
  // true.
  REM_DEATH_MENS_SWITCH_NOT_SUPPORTED = 0,
  REM_DEATH_MENS_SWITCH_INACTIVE = 1,
  REM_DEATH_MENS_SWITCH_ACTIVE = 2
};

// RemAttributeValue has no constructor for this type, so an enumerator passed to it converts to
// int and takes the integer constructor. REM_KOLTRA_DIE_CONFIGURATION_PUNCH_OR_CREASE then gives
// kind 0 and the text "2", not the name. Code that wants the name has to call ToString itself.
enum RemKoltraDieConfigurationEnum : int {
  REM_KOLTRA_DIE_CONFIGURATION_PUNCH = 0,
  REM_KOLTRA_DIE_CONFIGURATION_CREASE = 1,
  REM_KOLTRA_DIE_CONFIGURATION_PUNCH_OR_CREASE = 2
};

// The attribute's "ATTR_" name; a number without a name here gives "ATTR_<number>".
std::string ToString(RemAttributeIDEnum id);

// The id of an "ATTR_" name; false when the name is not one the module knows.
bool attributeIdFromName(const std::string& name, RemAttributeIDEnum& id);

// The enumerator's name. A value outside the enumeration makes the fatal error
// report "Cannot convert %d" and raises a FatalError whose payload is 0.
std::string ToString(RemTonerReplacementLevelEnum value);
// The overload is chosen by the enumeration type of the argument. A plain int does not convert to
// an enumeration by itself, so a number read from storage must first be cast to the right type;
// the same number gives a different name under another type, as 1 does here and for the toner
// levels.
std::string ToString(RemDeathMensSwitchEnum value);
// Accepts 0 to 2; a 3 cast to this type takes the error path.
std::string ToString(RemKoltraDieConfigurationEnum value);
