#pragma once

/// @file
/// The engine connector's sink for the DFD finisher's settings:
/// IDFDSettingsSink, handed to the module through
/// IRemAccess::setDFDSettingsSink().

namespace zel::dvcprx::vosk_morvek {

/// Where the module sends the DFD finisher's settings, implemented by the
/// engine connector. Every DFD setting number and the engine-information item
/// it comes from are on the page @ref sink_numbers.
///
/// **Threads.** The module calls the sink on the engine information's
/// delivery thread (a changed DFD item, once the first full send has run),
/// on the connector's own threads (IRemAccess::sendAllDFDSettings()) and on
/// the system configuration's thread (DFD setting 0 after a change of the
/// DFD configuration), also side by side: the sink must accept concurrent
/// calls.
///
/// **Results.** The module does not use the result: a `false` is neither
/// traced nor retried. A sink that must report a failure raises instead; on
/// the connector's thread the error ends the full send there and reaches the
/// connector, on the engine information's thread it ends the forwarding of
/// that one change and is traced, and on the system configuration's thread
/// it fails the configuration's call (the next configuration change sends
/// setting 0 again).
class IDFDSettingsSink {
 public:
  /// The connector owns the sink; the module keeps a shared pointer to it
  /// until the sink is taken back or replaced.
  virtual ~IDFDSettingsSink() = default;
  /// Whether the engine is connected. The module never calls it: it sends
  /// every setting whatever the engine's state.
  /// @return true while the connector has an engine to send settings to.
  virtual bool isEngineConnected() const = 0;
  /// Sets one DFD setting of the engine.
  /// @param setting the DFD setting number: 0 to 40, 44 or 45 (41 to 43 are
  ///   never sent; see @ref sink_numbers).
  /// @param value the item's integer value, unscaled; for setting 0, 1 when
  ///   the DFD configuration value is not 1 and 0 when it is.
  /// @return whether the connector took the setting; not used by the module.
  virtual bool setDFDSetting(int setting, int value) = 0;
};

}  // namespace zel::dvcprx::vosk_morvek
