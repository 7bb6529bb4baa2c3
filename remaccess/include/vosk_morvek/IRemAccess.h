#pragma once

/// @file
/// The interface the engine connector is built against: IRemAccess, the
/// enumerations in its signatures, and the two sinks it hands over
/// (connector/IDynamicDeviceSettingsSink.h, connector/IDFDSettingsSink.h).

#include <boost/date_time/posix_time/ptime.hpp>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "connector/IDFDSettingsSink.h"
#include "connector/IDynamicDeviceSettingsSink.h"
#include "tepi/Consumable.h"
#include "tepi/TrayInfo.h"
#include "zel/iface/IReference.h"

namespace zel::dvcprx::vosk_morvek {

using zel::iface::tepi::Consumable;
using zel::iface::tepi::TrayInfo;

/// A toner's replacement level, as the engine reports it and the controller
/// keeps it (stored as a named level of the toner level resource).
enum TonerLevel : int {
  TONER_LEVEL_NORMAL = 0,      ///< enough toner
  TONER_LEVEL_LOW = 1,         ///< the toner runs low
  TONER_LEVEL_NEAR_EMPTY = 2,  ///< the toner is nearly empty
  TONER_LEVEL_EMPTY = 3        ///< the toner is empty
};

/// The state of the engine's dead-man's switch.
enum DeathMensSwitchState : int {
  DEATH_MENS_SWITCH_NOT_SUPPORTED = 0,  ///< the engine has none
  DEATH_MENS_SWITCH_INACTIVE = 1,       ///< present, not engaged
  DEATH_MENS_SWITCH_ACTIVE = 2          ///< present and engaged
};

/// The die configuration of the Koltra finisher.
enum KoltraDieConfiguration : int {
  KOLTRA_DIE_CONFIGURATION_PUNCH = 0,           ///< a punching die
  KOLTRA_DIE_CONFIGURATION_CREASE = 1,          ///< a creasing die
  KOLTRA_DIE_CONFIGURATION_PUNCH_OR_CREASE = 2  ///< a die that punches or creases
};

/// What the engine connector reads and writes of the controller's resource
/// model, and where it hands over the sinks through which settings flow to the
/// engine.
///
/// The module passes itself to the connector as this interface, through
/// `IVoskMorvekConnector::setRemAccess`, at the end of its registration with
/// the module framework; from then on the connector may call every operation
/// from any of its threads, also side by side, for as long as the library is
/// loaded. The connector is built against this declaration: the order of the
/// operations is part of the contract.
///
/// **Locks.** The module's only lock is its active-object lock ("VOSK
/// RemAccess"), re-entrant on the holding thread. Only the two sink setters
/// (with a sink) and isUpgradingPolicyManual() take it; every other operation
/// takes no lock of the module and relies on the persistence client accepting
/// concurrent calls.
///
/// **Errors.** A broken precondition ends the operation with a fatal error
/// report through the diagnostics facility, after which FatalError
/// (vosk_morvek/FatalError.h) is raised to the caller with the report's text;
/// nothing more of the operation is done. A stored enumeration value that has
/// no name is such a report too: FatalError("Cannot convert N") with payload
/// 0, N the stored number. Whatever the persistence client, the date
/// library or the system configuration raise passes through unchanged: no
/// operation catches anything.
///
/// **Resource model.** Each operation walks the model afresh from its root
/// (or a path lookup) and keeps nothing between calls. The persistence client
/// is registered from the module's registration until its disconnection;
/// calls after the disconnection reach a client that is no longer registered.
/// The resources the operations use, by resource type number from the root:
///
/// | Resource | Reached from the root |
/// |---|---|
/// | engine settings | type 165 |
/// | dead-man's switch | type 165, then 166 |
/// | toner levels | type 165, then 297 |
/// | engine settings items | type 165, then 193; its children |
/// | tray list | type 19, then 31; its children are the trays |
/// | fill level | type 19, then 113, then 112 |
///
/// **Values.** Integers pass unscaled: the module stores the number it is
/// given and returns the number the model holds, with no unit conversion and
/// no range check of its own, unless an operation says otherwise. Where an
/// attribute's unit is the controller's and the engine's business (fill
/// height, slider positions, the shifting offset), the module fixes none.
class IRemAccess : public zel::iface::IReference {
 public:
  /// The module owns its implementation; the connector's shared pointer keeps
  /// it alive and must be let go before the library is unloaded.
  ~IRemAccess() override = default;

  /// Writes the value of the engine-information item `name` of the printer's
  /// process resource: `ATTR_VALUE` (136) of the item's first value. No lock.
  /// @param name the item's name; each character is narrowed to its low eight
  ///   bits.
  /// @param value any integer, stored as given.
  /// @throws FatalError when `name` holds a path delimiter ("[", "]", "/",
  ///   "@", "=") or a control character once narrowed to single bytes; the
  ///   persistence client's errors pass through.
  virtual void setEngineInformationValue(const std::wstring& name, int value) = 0;
  /// Reads the value of the engine-information item `name` of the printer's
  /// process resource: `ATTR_VALUE` (136) of the item's first value. No lock.
  /// @param name the item's name, narrowed as for setEngineInformationValue().
  /// @return the value's integer, as the model holds it.
  /// @throws FatalError as setEngineInformationValue().
  virtual int getEngineInformationValue(const std::wstring& name) = 0;
  /// Writes the value of the engine-information item `name` of the paper output
  /// `outputId`: `ATTR_VALUE` (136) of the item's first value. No lock.
  /// @param outputId the paper output's identifier, narrowed as `name`.
  /// @param name the item's name; each character is narrowed to its low eight
  ///   bits.
  /// @param value any integer, stored as given.
  /// @throws FatalError when `outputId` or `name` holds a path delimiter or a
  ///   control character.
  virtual void setPaperOutputEngineInformationValue(const std::wstring& outputId,
                                                    const std::wstring& name, int value) = 0;
  /// Reads the value of the engine-information item `name` of the paper output
  /// `outputId`: `ATTR_VALUE` (136) of the item's first value. No lock.
  /// @param outputId the paper output's identifier, narrowed as `name`.
  /// @param name the item's name, narrowed to single bytes.
  /// @return the value's integer, as the model holds it.
  /// @throws FatalError as setPaperOutputEngineInformationValue().
  virtual int getPaperOutputEngineInformationValue(const std::wstring& outputId,
                                                   const std::wstring& name) = 0;
  /// Reads whether engine logging is enabled: `ATTR_ENGINE_LOGGING_ENABLED`
  /// (824) of the engine settings resource. No lock.
  /// @return the attribute's Boolean.
  virtual bool getEngineLoggingEnabled() = 0;
  /// Hands over the sink for the engine's dynamic device settings. From then
  /// on every change of a watched persisted engine setting reaches `sink`, on
  /// the persistence client's notification thread; nothing is sent yet (see
  /// sendAllDynamicDeviceSettings()). A null `sink` takes the current one
  /// back, without the lock.
  ///
  /// With a sink it takes the active-object lock to read the shredding
  /// configuration and again to swap the new object in; the new object is
  /// built between the two, without the lock. It needs the module registered.
  ///
  /// **Sink lifetime.** No sink call starts in the old object once this
  /// returns, and the setter never calls a sink or waits with the lock held.
  /// Which case applies follows from what the module knows of the calling
  /// thread: whether it is inside a call of either sink, and whether it is
  /// inside one of the module's own holds of the active-object lock (not
  /// whether the lock is held). Case by case:
  /// - Case 1, a clean thread: inside no sink call and none of the module's
  ///   lock holds (the connector's own thread, also one that holds the
  ///   active-object lock itself). The setter waits, sleeping and without
  ///   the lock, for the calls already running in the old object and in
  ///   every object of either sink replaced before this setter began (also
  ///   those replaced from inside a sink call), and only for them: no new
  ///   call is admitted into them, so no stream of calls holds it off. Once
  ///   it returns, none of those sinks is inside a call or receives one, on
  ///   any thread.
  /// - Case 2, called from inside a call of either sink (the old sink
  ///   replacing or removing itself, the other sink replacing this one), on
  ///   any thread, or reached while the module itself holds its lock:
  ///   waiting could close a cycle with the threads running in the old
  ///   object, so the setter closes the old object and returns at once. The
  ///   sink call running on this thread, and any that another thread had
  ///   already started in the old sink, finish; none starts after the setter
  ///   has returned. The module remembers the old object: the next case-1
  ///   setter of either sink, and disconnectModule on a clean thread, wait
  ///   for those calls too.
  /// .
  /// The old object is destroyed when its last running call ends, or when
  /// the case-1 setter that waited for it lets go, never under a call; it
  /// lets go of its reference to the sink then, on that thread (a delivery
  /// thread, the configuration's thread or a connector thread). A sink may
  /// call any IRemAccess operation from inside any of its calls, the two
  /// sink setters included.
  ///
  /// **What the connector may free.** After a case-1 setter has returned,
  /// whatever the old sink's calls use. The sink object itself: drop the
  /// connector's own `shared_ptr` and tear down in the sink's destructor,
  /// which runs when the module's reference goes too, possibly on a delivery
  /// thread or the configuration's thread.
  ///
  /// **Deadlock.** A case-1 setter waits for the sink calls running on other
  /// threads: calling it while holding a lock that one of those calls waits
  /// for (one of the connector's own, or the active-object lock taken through
  /// the platform) deadlocks. Call the setters without such locks.
  /// @param sink the connector's sink, or null to take the current one back.
  /// @throws FatalError when the module is not registered (or disconnected).
  virtual void setDynamicDeviceSettingsSink(std::shared_ptr<IDynamicDeviceSettingsSink> sink) = 0;
  /// The full send of the dynamic device settings, on the caller's thread:
  /// every setting the engine settings, secondary settings and shredding
  /// resources hold, then the gradation value, then the shifting offset as
  /// getShiftingOffset() reads it (settings 29 and 30). Which number comes from
  /// which attribute is on the page @ref sink_numbers. No lock.
  /// @throws FatalError when no dynamic device settings sink was handed over.
  virtual void sendAllDynamicDeviceSettings() = 0;
  /// From now on the scanner settings (11 and 12, from
  /// `ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_LEFT` and `_RIGHT`) are withheld
  /// from the dynamic device settings sink: in notifications, and in full sends
  /// when they come from the secondary settings resource. It lasts for the
  /// current sink; a sink handed over later starts with them sent again. No lock.
  /// @throws FatalError when no dynamic device settings sink was handed over.
  virtual void disableEngineScannerSettings() = 0;
  /// Reads the configured OEM error location of the DFD finisher: `ATTR_ID`
  /// (76) of the value at the path
  /// "RES_PRINT_ENGINE/RES_ENGINE_SETTINGS/RES_LIST_OEM_ERROR_LOCATIONS/RES_VALUE".
  /// No lock.
  /// @return the location's identifier; -1 when the model has none.
  virtual int getDFDErrorLocation() = 0;
  /// Hands over the sink for the DFD finisher settings. From then on the
  /// module observes the engine-information items whose names begin with
  /// "dfd_"; their changes reach `sink` on the engine-information thread once
  /// a full send (sendAllDFDSettings()) has run. A null `sink` takes the
  /// current one back, without the lock.
  ///
  /// With a sink it takes the active-object lock to check the registration
  /// and again to read the DFD configuration and swap the new object in; the
  /// new object is built between the two, without the lock. It needs the
  /// module registered.
  ///
  /// **Sink lifetime.** Exactly as for setDynamicDeviceSettingsSink(): the
  /// same two cases, what the connector may free, and the same habit that
  /// deadlocks. The calls a case-1 setter waits for are an item update, a
  /// full send and a configuration refresh's setting 0.
  ///
  /// **The DFD configuration in a hand-over.** The flag is read in the lock
  /// hold that swaps the new object in, so a configuration change read at
  /// any moment of the hand-over reaches the object that is current when
  /// the setter returns. Setting 0 is sent by one thread at a time, and its
  /// last send always carries the last configuration value the module read.
  /// @param sink the connector's sink, or null to take the current one back.
  /// @throws FatalError when the module is not registered (or disconnected).
  virtual void setDFDSettingsSink(std::shared_ptr<IDFDSettingsSink> sink) = 0;
  /// The full send of the DFD settings, on the caller's thread: every DFD
  /// item in name order, then setting 0 (the negated DFD configuration flag);
  /// from then on each item change is forwarded. Which number comes from which
  /// item is on the page @ref sink_numbers. Without a DFD sink it does nothing.
  /// No lock.
  virtual void sendAllDFDSettings() = 0;
  /// Reads whether the envelope kit is installed:
  /// `ATTR_QUARLINE_ENVELOPEKIT_INSTALLED` (1271) of the engine settings
  /// resource. No lock.
  /// @return the attribute's Boolean.
  virtual bool getEnvelopeKitInstalled() = 0;
  /// Reads the name of the firmware bundle for automatic upgrades:
  /// `ATTR_AUTO_FW_UPGRADE_BUNDLE_NAME` (1125) of the engine settings resource.
  /// No lock.
  /// @return the attribute's text, as stored.
  virtual std::string getAutoFirmwareUpgradeBundleName() = 0;
  /// Lists the identifiers of the engine settings items: `ATTR_ID_STRING` (133)
  /// of every child of the engine settings items resource. No lock.
  /// @return the identifiers in the model's order; empty when there are no
  ///   items.
  virtual std::list<std::string> getEngineSettingsItemIds() = 0;
  /// Reads the firmware-upgrade policy from the controller configuration.
  /// Takes the active-object lock, so it waits while another thread holds it.
  /// @return true when upgrades are manual (the configuration does not allow
  ///   automatic upgrades), false when they are automatic.
  /// @throws FatalError when the module is not registered (or disconnected).
  virtual bool isUpgradingPolicyManual() = 0;
  /// Writes the maximum fill height: `ATTR_MAX_FILL_HEIGHT_VALUE` (686) of the
  /// fill-level resource. No lock.
  /// @param height the height as an integer, stored as given: the module
  ///   neither scales nor checks it (its unit is the one the controller's
  ///   fill-level resource keeps).
  virtual void setMaxFillHeight(int height) = 0;
  /// Reads the maximum fill height: `ATTR_MAX_FILL_HEIGHT_VALUE` (686) of the
  /// fill-level resource. No lock.
  /// @return the height as the model holds it, unscaled (see
  ///   setMaxFillHeight()).
  virtual int getMaxFillHeight() = 0;
  /// Writes the minimum fill level: `ATTR_MIN_FILL_LEVEL_PERCENTAGE` (387) of
  /// the fill-level resource. No lock.
  /// @param percentage the level in percent of the maximum fill height, 0 to
  ///   100 by meaning; stored as given, the module does not check the range.
  virtual void setMinFillLevelPercentage(int percentage) = 0;
  /// Reads the minimum fill level: `ATTR_MIN_FILL_LEVEL_PERCENTAGE` (387) of
  /// the fill-level resource. No lock.
  /// @return the level in percent, as the model holds it (not range-checked).
  virtual int getMinFillLevelPercentage() = 0;
  /// Reads the sheet shifting offset: `ATTR_SET_SHIFTING_OFFSET` (974) of the
  /// engine settings resource. sendAllDynamicDeviceSettings() sends the value
  /// this read gives. No lock.
  /// @return the offset as the model holds it, signed and unscaled.
  virtual int getShiftingOffset() = 0;
  /// Sends the sheet shifting offset to the engine through the dynamic device
  /// settings sink (settings 29 and then 30, each with `offset`), then writes it
  /// into `ATTR_SET_SHIFTING_OFFSET` (974) of the engine settings resource, so
  /// the model never holds an offset the engine was not sent. No lock.
  /// @param offset the offset, signed and unscaled, sent and stored as given.
  /// @throws FatalError when no dynamic device settings sink was handed over
  ///   (nothing is written).
  virtual void setShiftingOffset(int offset) = 0;
  /// Writes the date of the last shading correction:
  /// `ATTR_DATE_TIME_LAST_SHADING_CORRECTION` (987) of the engine settings
  /// resource, as ISO 8601 basic text (YYYYMMDDTHHMMSS, then "." and six digits
  /// when the second has a fraction), adding the attribute first when the model
  /// lacks it. No lock.
  /// @param time the date, to the microsecond, without a time zone (stored as
  ///   given); not-a-date-time and the infinities are stored as
  ///   "not-a-date-time", "+infinity" and "-infinity".
  virtual void setDateTimeLastShadingCorrection(boost::posix_time::ptime time) = 0;
  /// Reads the date of the last shading correction:
  /// `ATTR_DATE_TIME_LAST_SHADING_CORRECTION` (987) of the engine settings
  /// resource. No lock.
  /// @return the stored date; not-a-date-time when the attribute is absent or
  ///   its text empty.
  /// @throws std::exception from Boost.DateTime when the stored text is not
  ///   an ISO date.
  virtual boost::posix_time::ptime getDateTimeLastShadingCorrection() = 0;
  /// Writes the date of the last automatic gradation adjustment:
  /// `ATTR_DATE_TIME_LAST_AUTO_GRADATION_ADJUSTMENT` (988) of the engine settings
  /// resource, as setDateTimeLastShadingCorrection() does. No lock.
  /// @param time the date, to the microsecond, without a time zone.
  virtual void setDateTimeLastAutoGradationAdjustment(boost::posix_time::ptime time) = 0;
  /// Reads the date of the last automatic gradation adjustment:
  /// `ATTR_DATE_TIME_LAST_AUTO_GRADATION_ADJUSTMENT` (988), as
  /// getDateTimeLastShadingCorrection() does. No lock.
  /// @return the stored date; not-a-date-time when absent or empty.
  /// @throws std::exception from Boost.DateTime when the stored text is not
  ///   an ISO date.
  virtual boost::posix_time::ptime getDateTimeLastAutoGradationAdjustment() = 0;
  /// Reads every present input tray with its medium: each child of the tray
  /// list whose `ATTR_PRESENT` (228) is true, by its `ATTR_ID` (76). The
  /// medium is read from the tray's sheet only when `ATTR_SHEET_DEFINED` (328)
  /// is true. How each field is read is given with TrayInfo, MediaInfo and
  /// their enumerations. No lock.
  /// @return the trays by tray number, ascending; of two trays with the same
  ///   number the later one in the model's order is kept.
  virtual std::map<int, TrayInfo> getTrays() = 0;
  /// Writes the state and the medium of tray `trayNumber` into its resource
  /// (the child of the tray list whose `ATTR_ID` is the number) and its sheet,
  /// in one batch followed by one update. Every field is written on every call,
  /// the medium also for a tray without a defined sheet; the sheet's
  /// `ATTR_ORIENTED` is always 0 and `ATTR_PAPER_FORMAT_ID` always 16. How each
  /// field is stored is given with TrayInfo, MediaInfo and their enumerations.
  /// No lock.
  /// @param trayNumber the tray's `ATTR_ID`.
  /// @param tray the state to write; its IsPresent, SeparationEnabled and the
  ///   medium's Oriented are not read.
  /// @throws FatalError when the tray does not exist or has no sheet (nothing
  ///   is written).
  virtual void setTray(int trayNumber, TrayInfo tray) = 0;
  /// Reads the replacement level of `toner`: its attribute of the toner levels
  /// resource (`ATTR_TONER_REPLACEMENT_LEVEL_C`, `_M`, `_Y`, `_K`, 1176 to
  /// 1179). No lock.
  /// @param toner one of the four toners (CONSUMABLE_TONER_CYAN to
  ///   CONSUMABLE_TONER_BLACK, 2 to 5).
  /// @return the stored level, 0 to 3.
  /// @throws FatalError when `toner` is not a toner or the model keeps no
  ///   level for it; FatalError("Cannot convert N"), payload 0, when the
  ///   stored level N has no name.
  virtual TonerLevel getReplacementLevel(Consumable toner) = 0;
  /// Writes the replacement level of `toner` into its attribute of the toner
  /// levels resource, as a named level ("TONER_REPLACEMENT_LEVEL_NORMAL" to
  /// "TONER_REPLACEMENT_LEVEL_EMPTY"). No lock.
  /// @param toner one of the four toners (2 to 5).
  /// @param level the level, 0 to 3.
  /// @throws FatalError when `toner` is not a toner, `level` is not a
  ///   TonerLevel, or the model keeps no level for the toner (nothing is
  ///   written).
  virtual void setReplacementLevel(Consumable toner, TonerLevel level) = 0;
  /// Reads the state of the dead-man's switch: `ATTR_DEATH_MENS_SWITCH` (1354)
  /// of the dead-man's switch resource. No lock.
  /// @return the stored state, 0 to 2.
  /// @throws FatalError("Cannot convert N"), payload 0, when the stored state
  ///   N has no name.
  virtual DeathMensSwitchState getDeathMensSwitchState() = 0;
  /// Writes the state of the dead-man's switch into `ATTR_DEATH_MENS_SWITCH`
  /// (1354) of its resource, as a named state ("REM_DEATH_MENS_SWITCH_..."). No
  /// lock.
  /// @param state the state, 0 to 2.
  /// @throws FatalError when `state` is not a DeathMensSwitchState (nothing is
  ///   written).
  virtual void setDeathMensSwitchState(DeathMensSwitchState state) = 0;
  /// Reads whether the high-volume mode is enabled:
  /// `ATTR_HIGH_VOLUME_MODE_ENABLED` (916) of the engine settings resource. No
  /// lock.
  /// @return the attribute's Boolean.
  virtual bool getHighVolumeModeEnabled() = 0;
  /// Sends the high-volume mode to the engine through the dynamic device
  /// settings sink (setting 54, 1 or 0), then writes it into
  /// `ATTR_HIGH_VOLUME_MODE_ENABLED` (916) of the engine settings resource. No
  /// lock.
  /// @param enabled whether the mode is on.
  /// @throws FatalError when no dynamic device settings sink was handed over
  ///   (nothing is written).
  virtual void setHighVolumeModeEnabled(bool enabled) = 0;
  /// Reads whether long sheets are supported: `ATTR_LONG_SHEETS_SUPPORTED`
  /// (1237) of the engine settings resource. No lock.
  /// @return the attribute's Boolean.
  virtual bool getLongSheetsSupported() = 0;
  /// Writes whether long sheets are supported into `ATTR_LONG_SHEETS_SUPPORTED`
  /// (1237) of the engine settings resource. No lock.
  /// @param supported whether they are.
  virtual void setLongSheetsSupported(bool supported) = 0;
  /// Reads the Koltra finisher's die configuration:
  /// `ATTR_KOLTRA_DIE_CONFIGURATION` (1254) of the engine settings resource. No
  /// lock.
  /// @return the stored configuration, 0 to 2; a stored value without a name
  ///   is traced and reads as KOLTRA_DIE_CONFIGURATION_PUNCH.
  virtual KoltraDieConfiguration getKoltraDieConfiguration() = 0;
};

}  // namespace zel::dvcprx::vosk_morvek
