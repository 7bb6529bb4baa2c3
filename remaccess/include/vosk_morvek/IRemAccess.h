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
/// no name ends the operation with the platform's fatal assertion
/// (`zel::lang::AssertionError`). Whatever the persistence client, the date
/// library or the system configuration raise passes through unchanged: no
/// operation catches anything.
///
/// **Resource model.** Each operation walks the model afresh from its root
/// (or a path lookup) and keeps nothing between calls. The persistence client
/// is registered from the module's registration until its disconnection;
/// calls after the disconnection reach a client that is no longer registered.
class IRemAccess : public zel::iface::IReference {
 public:
  /// The module owns its implementation; the connector's shared pointer keeps
  /// it alive and must be let go before the library is unloaded.
  ~IRemAccess() override = default;

  /// Writes `value` into the first value of the engine-information item
  /// `name` of the printer's process resource. No lock.
  /// @throws FatalError when `name` holds a path delimiter ("[", "]", "/",
  ///   "@", "=") or a control character once narrowed to single bytes; the
  ///   persistence client's errors pass through.
  virtual void setEngineInformationValue(const std::wstring& name, int value) = 0;
  /// Reads the first value of the engine-information item `name` of the
  /// printer's process resource. No lock.
  /// @throws FatalError as setEngineInformationValue().
  virtual int getEngineInformationValue(const std::wstring& name) = 0;
  /// Writes `value` into the first value of the engine-information item
  /// `name` of the paper output `outputId`. No lock.
  /// @throws FatalError when `outputId` or `name` holds a path delimiter or a
  ///   control character.
  virtual void setPaperOutputEngineInformationValue(const std::wstring& outputId,
                                                    const std::wstring& name, int value) = 0;
  /// Reads the first value of the engine-information item `name` of the
  /// paper output `outputId`. No lock.
  /// @throws FatalError as setPaperOutputEngineInformationValue().
  virtual int getPaperOutputEngineInformationValue(const std::wstring& outputId,
                                                   const std::wstring& name) = 0;
  /// Reads whether engine logging is enabled (engine settings resource).
  /// No lock.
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
  /// Case by case:
  /// - Called on a thread that is inside no sink call of either sink (the
  ///   connector's own thread): the setter waits, without the lock, for the
  ///   calls already running in the old object on other threads, and only
  ///   for them; once it returns the old sink receives nothing more, from any
  ///   thread.
  /// - Called from inside a call of either sink (the old sink replacing or
  ///   removing itself, or the other sink replacing this one), on any thread:
  ///   waiting could close a cycle with the threads running in the old
  ///   object, so the setter closes the old object and returns at once. The
  ///   sink call that is running on this thread, and any that another thread
  ///   had already started in the old sink, finish; no further one starts.
  /// .
  /// In both cases the old object is destroyed when its last running call
  /// ends, never under it. A sink may call any IRemAccess operation from
  /// inside any of its calls, the two sink setters included.
  /// @throws FatalError when the module is not registered (or disconnected).
  virtual void setDynamicDeviceSettingsSink(std::shared_ptr<IDynamicDeviceSettingsSink> sink) = 0;
  /// The full send of the dynamic device settings, on the caller's thread:
  /// every setting the engine settings, secondary settings and shredding
  /// resources hold, then the gradation value, then the shifting offset as
  /// getShiftingOffset() reads it. No lock.
  /// @throws FatalError when no dynamic device settings sink was handed over.
  virtual void sendAllDynamicDeviceSettings() = 0;
  /// From now on the scanner settings are withheld from the dynamic device
  /// settings sink, in notifications and in full sends. No lock.
  /// @throws FatalError when no dynamic device settings sink was handed over.
  virtual void disableEngineScannerSettings() = 0;
  /// Reads the configured OEM error location of the DFD finisher (the
  /// identifier of the engine settings' first OEM error location); -1 when the
  /// model has none. No lock.
  virtual int getDFDErrorLocation() = 0;
  /// Hands over the sink for the DFD finisher settings. From then on the
  /// module observes the engine-information items whose names begin with
  /// "dfd_"; their changes reach `sink` on the engine-information thread once
  /// a full send (sendAllDFDSettings()) has run. A null `sink` takes the
  /// current one back, without the lock.
  ///
  /// With a sink it takes the active-object lock to read the DFD
  /// configuration and again to swap the new object in; the new object is
  /// built between the two, without the lock. It needs the module registered.
  ///
  /// **Sink lifetime.** As for setDynamicDeviceSettingsSink(), case by case:
  /// - Called on a thread inside no sink call of either sink: the setter
  ///   waits, without the lock, for the calls already running in the old
  ///   object on other threads (an item update, a full send, a configuration
  ///   refresh), and only for them; then the old sink receives nothing more.
  /// - Called from inside a call of either sink, on any thread (the
  ///   configuration refresh's call included): the setter closes the old
  ///   object and returns at once; calls already started in the old sink
  ///   finish, none starts after the setter has returned.
  /// .
  /// The old object is destroyed when its last running call ends. A sink may
  /// call any IRemAccess operation from inside any of its calls.
  /// @throws FatalError when the module is not registered (or disconnected).
  virtual void setDFDSettingsSink(std::shared_ptr<IDFDSettingsSink> sink) = 0;
  /// The full send of the DFD settings, on the caller's thread: every DFD
  /// item in name order, then setting 0 (the negated DFD configuration flag);
  /// from then on each item change is forwarded. Without a DFD sink it does
  /// nothing. No lock.
  virtual void sendAllDFDSettings() = 0;
  /// Reads whether the envelope kit is installed (engine settings resource).
  /// No lock.
  virtual bool getEnvelopeKitInstalled() = 0;
  /// Reads the name of the firmware bundle for automatic upgrades (engine
  /// settings resource). No lock.
  virtual std::string getAutoFirmwareUpgradeBundleName() = 0;
  /// Lists the identifiers of the engine settings items, in the model's
  /// order. No lock.
  virtual std::list<std::string> getEngineSettingsItemIds() = 0;
  /// Reads the firmware-upgrade policy from the controller configuration:
  /// true when upgrades are manual. Takes the active-object lock, so it waits
  /// while another thread holds it.
  /// @throws FatalError when the module is not registered (or disconnected).
  virtual bool isUpgradingPolicyManual() = 0;
  /// Writes the maximum fill height (fill-level resource). No lock.
  virtual void setMaxFillHeight(int height) = 0;
  /// Reads the maximum fill height (fill-level resource). No lock.
  virtual int getMaxFillHeight() = 0;
  /// Writes the minimum fill level in percent (fill-level resource). No lock.
  virtual void setMinFillLevelPercentage(int percentage) = 0;
  /// Reads the minimum fill level in percent (fill-level resource). No lock.
  virtual int getMinFillLevelPercentage() = 0;
  /// Reads the shifting offset (engine settings resource). No lock.
  virtual int getShiftingOffset() = 0;
  /// Sends the shifting offset to the engine through the dynamic device
  /// settings sink, then writes it into the engine settings resource, so the
  /// model never holds an offset the engine was not sent. No lock.
  /// @throws FatalError when no dynamic device settings sink was handed over
  ///   (nothing is written).
  virtual void setShiftingOffset(int offset) = 0;
  /// Writes the date of the last shading correction as ISO text (engine
  /// settings resource), adding the attribute first when the model lacks it.
  /// No lock.
  virtual void setDateTimeLastShadingCorrection(boost::posix_time::ptime time) = 0;
  /// Reads the date of the last shading correction; an absent or empty date
  /// reads as not-a-date-time. No lock.
  /// @throws std::exception from Boost.DateTime when the stored text is not
  ///   an ISO date.
  virtual boost::posix_time::ptime getDateTimeLastShadingCorrection() = 0;
  /// Writes the date of the last automatic gradation adjustment, as
  /// setDateTimeLastShadingCorrection() does. No lock.
  virtual void setDateTimeLastAutoGradationAdjustment(boost::posix_time::ptime time) = 0;
  /// Reads the date of the last automatic gradation adjustment, as
  /// getDateTimeLastShadingCorrection() does. No lock.
  /// @throws std::exception from Boost.DateTime when the stored text is not
  ///   an ISO date.
  virtual boost::posix_time::ptime getDateTimeLastAutoGradationAdjustment() = 0;
  /// Reads every present input tray with its medium, by tray number; of two
  /// trays with the same number the later one is kept. No lock.
  virtual std::map<int, TrayInfo> getTrays() = 0;
  /// Writes the state and the medium of tray `trayNumber` into its resource
  /// in one batch. No lock.
  /// @throws FatalError when the tray does not exist or has no sheet (nothing
  ///   is written).
  virtual void setTray(int trayNumber, TrayInfo tray) = 0;
  /// Reads the replacement level of `toner` (toner level resource). No lock.
  /// @throws FatalError when `toner` is not a toner or the model keeps no
  ///   level for it; zel::lang::AssertionError when the stored level has no
  ///   name.
  virtual TonerLevel getReplacementLevel(Consumable toner) = 0;
  /// Writes the replacement level of `toner` (toner level resource). No lock.
  /// @throws FatalError when `toner` is not a toner, `level` is not a
  ///   TonerLevel, or the model keeps no level for the toner.
  virtual void setReplacementLevel(Consumable toner, TonerLevel level) = 0;
  /// Reads the state of the dead-man's switch (its resource below the engine
  /// settings). No lock.
  /// @throws zel::lang::AssertionError when the stored state has no name.
  virtual DeathMensSwitchState getDeathMensSwitchState() = 0;
  /// Writes the state of the dead-man's switch. No lock.
  /// @throws FatalError when `state` is not a DeathMensSwitchState.
  virtual void setDeathMensSwitchState(DeathMensSwitchState state) = 0;
  /// Reads whether the high-volume mode is enabled (engine settings
  /// resource). No lock.
  virtual bool getHighVolumeModeEnabled() = 0;
  /// Sends the high-volume mode to the engine through the dynamic device
  /// settings sink, then writes it into the engine settings resource. No lock.
  /// @throws FatalError when no dynamic device settings sink was handed over
  ///   (nothing is written).
  virtual void setHighVolumeModeEnabled(bool enabled) = 0;
  /// Reads whether long sheets are supported (engine settings resource).
  /// No lock.
  virtual bool getLongSheetsSupported() = 0;
  /// Writes whether long sheets are supported (engine settings resource).
  /// No lock.
  virtual void setLongSheetsSupported(bool supported) = 0;
  /// Reads the Koltra finisher's die configuration (engine settings
  /// resource); a stored value without a name is traced and reads as
  /// KOLTRA_DIE_CONFIGURATION_PUNCH. No lock.
  virtual KoltraDieConfiguration getKoltraDieConfiguration() = 0;
};

}  // namespace zel::dvcprx::vosk_morvek
