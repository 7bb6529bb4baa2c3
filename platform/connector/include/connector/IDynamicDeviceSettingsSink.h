#pragma once

/// @file
/// The engine connector's sink for the engine's dynamic device settings:
/// IDynamicDeviceSettingsSink, handed to the module through
/// IRemAccess::setDynamicDeviceSettingsSink().

namespace zel::dvcprx::vosk_morvek {

/// Where the module sends the engine's dynamic device settings, implemented by
/// the engine connector. Every number the module sends, and the attribute it
/// comes from, is on the page @ref sink_numbers.
///
/// **Threads.** The module calls the sink on the persistence client's
/// notification thread (a changed persisted setting) and on the connector's
/// own threads (IRemAccess::sendAllDynamicDeviceSettings(),
/// IRemAccess::setShiftingOffset(), IRemAccess::setHighVolumeModeEnabled()),
/// also side by side: the sink must accept concurrent calls.
///
/// **Results.** The module does not use the results: a `false` is neither
/// traced nor retried, and the next setting is sent as usual. A sink that
/// must report a failure to the module raises instead; on the connector's
/// thread the error ends the call there and reaches the connector, on the
/// notification thread it ends the forwarding of that one change and is
/// traced.
class IDynamicDeviceSettingsSink {
 public:
  /// The connector owns the sink; the module keeps a shared pointer to it
  /// until the sink is taken back or replaced.
  virtual ~IDynamicDeviceSettingsSink() = default;
  /// Whether the engine is connected. The module never calls it: it sends
  /// every setting whatever the engine's state, and the connector decides
  /// what to do with a setting while no engine is connected.
  /// @return true while the connector has an engine to send settings to.
  virtual bool isEngineConnected() const = 0;
  /// Sets one dynamic device setting of the engine.
  /// @param setting the setting number, 0 to 63 (see @ref sink_numbers).
  /// @param value the setting's value as the controller keeps it, unscaled:
  ///   an attribute's integer, a Boolean as 0 or 1, or a value the module
  ///   derives (shredding, the shifting offset).
  /// @return whether the connector took the setting; not used by the module.
  virtual bool setDynamicDeviceSetting(int setting, int value) = 0;
  /// Passes the gradation adjustment during printing, the integer of the
  /// engine settings' `ATTR_GRADATION_ADJ_DURING_PRINTING` (1124), read back
  /// from the model. Sent in every full send after the numbered settings, and
  /// whenever that attribute of the engine settings changes.
  /// @param value the attribute's integer, unscaled.
  /// @return whether the connector took the value; not used by the module.
  virtual bool setGradationAdjustmentDuringPrinting(int value) = 0;
};

}  // namespace zel::dvcprx::vosk_morvek
