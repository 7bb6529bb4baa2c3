// The 36 IRemAccess operations a scenario can call, with their codecs.
#include "Operations.h"

#include <tuple>
#include <type_traits>
#include <utility>

#include "Codecs.h"
#include "ScenarioError.h"

namespace vm::host {

namespace vosk = zel::dvcprx::vosk_morvek;
using vosk::IRemAccess;

namespace {

// A sink argument is "recording", {recording: NAME, hold-at: K} or "null".
struct SinkChoice {
  // When set, request is not read and the factory is not asked for a sink.
  bool null = false;
  SinkRequest request;
};

// How one parameter type crosses the two stages: decode gives the Stored form at bind time, make
// turns it into the real argument at call time. For ordinary types both forms are the same and the
// factory is ignored; a type that needs the factory gets a specialization.
template <class T>
struct Argument {
  using Stored = T;
  static Stored decode(const YAML::Node& node) { return Codec<T>::decode(node); }
  static T make(const Stored& stored, ISinkFactory&) { return stored; }
};

// Reads the keys in whatever order they stand, so the checks on the whole choice wait until after
// the loop. {hold-at: 2} alone raises for the missing name, while {recording: a} alone is accepted
// with holdAt 0.
SinkChoice decodeNamedSink(const YAML::Node& node) {
  SinkChoice choice;
  for (const auto& entry : node) {
    const auto key = entry.first.Scalar();
    if (key == "recording") {
      choice.request.name = Codec<std::string>::decode(entry.second);
    } else if (key == "hold-at") {
      choice.request.holdAt = Codec<int>::decode(entry.second);
    } else {
      throw NodeError(entry.first,
                      "expected a key of a named sink (recording, hold-at), found \"" + key + "\"");
    }
  }
  if (choice.request.name.empty()) {
    throw NodeError(node, "expected a named sink: {recording: NAME, hold-at: K}");
  }
  // Zero passes, since it means that no call is held; -1 raises at the value's own node.
  if (choice.request.holdAt < 0) {
    throw NodeError(node["hold-at"], "expected hold-at to be a call number from 1 (0: never)");
  }
  return choice;
}

// A map is a named sink, and a scalar must be one of the two fixed words. Other node kinds leave
// text empty and reach the final error, unless they are a YAML null.
SinkChoice decodeSinkChoice(const YAML::Node& node) {
  if (node.IsMap()) {
    return decodeNamedSink(node);
  }
  const auto text = node.IsScalar() ? node.Scalar() : std::string();
  if (text == "recording") {
    // The defaults: not null, no name and no hold.
    return {};
  }
  // Accepts a YAML null, as in [null], as well as the quoted text "null".
  if (node.IsNull() || text == "null") {
    return {true, {}};
  }
  throw NodeError(node, "expected a sink: recording, {recording: NAME, hold-at: K} or null");
}

// The two sink specializations share one decoder and differ in the factory method they call. A
// null choice hands the operation an empty shared_ptr.
template <>
struct Argument<std::shared_ptr<vosk::IDynamicDeviceSettingsSink>> {
  using Stored = SinkChoice;
  static Stored decode(const YAML::Node& node) { return decodeSinkChoice(node); }
  static std::shared_ptr<vosk::IDynamicDeviceSettingsSink> make(const Stored& choice,
                                                                ISinkFactory& sinks) {
    return choice.null ? nullptr : sinks.dynamicDeviceSettingsSink(choice.request);
  }
};

template <>
struct Argument<std::shared_ptr<vosk::IDFDSettingsSink>> {
  using Stored = SinkChoice;
  static Stored decode(const YAML::Node& node) { return decodeSinkChoice(node); }
  static std::shared_ptr<vosk::IDFDSettingsSink> make(const Stored& choice, ISinkFactory& sinks) {
    return choice.null ? nullptr : sinks.dfdSettingsSink(choice.request);
  }
};

// Strips const and references, so that a parameter declared const T& finds the same specialization
// and codec as T.
template <class T>
using ArgumentOf = Argument<std::decay_t<T>>;

template <class... A, std::size_t... I>
std::tuple<typename ArgumentOf<A>::Stored...> decodeArguments(const std::vector<YAML::Node>& nodes,
                                                              std::index_sequence<I...>) {
  return std::tuple<typename ArgumentOf<A>::Stored...>(ArgumentOf<A>::decode(nodes[I])...);
}

// Splits what the scenario wrote into one node for each parameter. For two parameters [3, 4] gives
// 3 and 4. For one parameter both 5 and [5] give 5, but [1, 2] stays whole as a single value, so
// that a sequence can itself be the argument. A missing or null node gives no arguments, whatever
// the count.
std::vector<YAML::Node> argumentNodes(const YAML::Node& arguments, std::size_t count) {
  if (!arguments.IsDefined() || arguments.IsNull()) {
    return {};
  }
  if (arguments.IsSequence() && count != 1) {
    return std::vector<YAML::Node>(arguments.begin(), arguments.end());
  }
  if (arguments.IsSequence() && arguments.size() == 1) {
    return {arguments[0]};
  }
  return {arguments};
}

// R is named by the caller, so the codec is that of the declared return type, the one
// canonicalResult uses too.
template <class R>
YAML::Node encodeResult(const R& value) {
  return Codec<R>::encode(value);
}

// Builds one table entry from a non-const member pointer. Both lambdas keep name as a bare
// pointer, so it must outlive the operation, as a string literal does. The parameters texts are
// not compared with A...: the number and types of arguments come from the member alone, and the
// texts have to be kept in step by hand.
template <class R, class... A>
Operation makeOperation(const char* name, std::vector<std::string> parameters,
                        R (IRemAccess::*member)(A...)) {
  Operation operation;
  operation.name = name;
  operation.parameters = std::move(parameters);
  operation.hasResult = !std::is_void_v<R>;
  operation.bind = [member, name](const YAML::Node& arguments, const YAML::Node& where) {
    const auto nodes = argumentNodes(arguments, sizeof...(A));
    if (nodes.size() != sizeof...(A)) {
      // An absent argument node has no place in the scenario to point at, so the error then points
      // at where instead.
      throw NodeError(arguments.IsDefined() ? arguments : where,
                      std::string("expected ") + std::to_string(sizeof...(A)) +
                          " argument(s) for " + name + ", found " + std::to_string(nodes.size()));
    }
    // Decoding here, outside the returned call, makes a bad argument raise at bind time, before
    // the interface is touched.
    auto stored = decodeArguments<A...>(nodes, std::index_sequence_for<A...>{});
    // Holds the decoded values by copy, so the call can outlive the YAML nodes and run more than
    // once. Each run asks the factory for its sinks again.
    return BoundCall([member, stored](IRemAccess& access, ISinkFactory& sinks) {
      return std::apply(
          [&](const auto&... values) {
            if constexpr (std::is_void_v<R>) {
              (access.*member)(ArgumentOf<A>::make(values, sinks)...);
              // A null node stands for no result, since void cannot be passed to a codec.
              return YAML::Node();
            } else {
              return encodeResult<R>((access.*member)(ArgumentOf<A>::make(values, sinks)...));
            }
          },
          stored);
    });
  };
  // Decoding and encoding again brings the expected value into the form encodeResult gives the
  // actual one, so the two can be compared as nodes. An operation without a result raises for
  // whatever is expected of it.
  operation.canonicalResult = [name](const YAML::Node& expected) -> YAML::Node {
    if constexpr (std::is_void_v<R>) {
      throw NodeError(expected, std::string("expected no result: ") + name + " returns nothing");
    } else {
      static_cast<void>(name);  // only the branch for operations without a result names it
      return Codec<R>::encode(Codec<R>::decode(expected));
    }
  };
  return operation;
}

}  // namespace

// Built on the first call and kept until the program ends, so pointers into it stay valid. To add
// an operation, add one line here; its types need a Codec, or an Argument specialization if the
// value can only be made at call time.
const std::vector<Operation>& operations() {
  static const std::vector<Operation> table{
      makeOperation("setEngineInformationValue", {"name: wide text", "value: int"},
                    &IRemAccess::setEngineInformationValue),
      makeOperation("getEngineInformationValue", {"name: wide text"},
                    &IRemAccess::getEngineInformationValue),
      makeOperation("setPaperOutputEngineInformationValue",
                    {"outputId: wide text", "name: wide text", "value: int"},
                    &IRemAccess::setPaperOutputEngineInformationValue),
      makeOperation("getPaperOutputEngineInformationValue",
                    {"outputId: wide text", "name: wide text"},
                    &IRemAccess::getPaperOutputEngineInformationValue),
      makeOperation("getEngineLoggingEnabled", {}, &IRemAccess::getEngineLoggingEnabled),
      makeOperation("setDynamicDeviceSettingsSink", {"sink: recording or null"},
                    &IRemAccess::setDynamicDeviceSettingsSink),
      makeOperation("sendAllDynamicDeviceSettings", {}, &IRemAccess::sendAllDynamicDeviceSettings),
      makeOperation("disableEngineScannerSettings", {}, &IRemAccess::disableEngineScannerSettings),
      makeOperation("getDFDErrorLocation", {}, &IRemAccess::getDFDErrorLocation),
      makeOperation("setDFDSettingsSink", {"sink: recording or null"},
                    &IRemAccess::setDFDSettingsSink),
      makeOperation("sendAllDFDSettings", {}, &IRemAccess::sendAllDFDSettings),
      makeOperation("getEnvelopeKitInstalled", {}, &IRemAccess::getEnvelopeKitInstalled),
      makeOperation("getAutoFirmwareUpgradeBundleName", {},
                    &IRemAccess::getAutoFirmwareUpgradeBundleName),
      makeOperation("getEngineSettingsItemIds", {}, &IRemAccess::getEngineSettingsItemIds),
      makeOperation("isUpgradingPolicyManual", {}, &IRemAccess::isUpgradingPolicyManual),
      makeOperation("setMaxFillHeight", {"height: int"}, &IRemAccess::setMaxFillHeight),
      makeOperation("getMaxFillHeight", {}, &IRemAccess::getMaxFillHeight),
      makeOperation("setMinFillLevelPercentage", {"percentage: int"},
                    &IRemAccess::setMinFillLevelPercentage),
      makeOperation("getMinFillLevelPercentage", {}, &IRemAccess::getMinFillLevelPercentage),
      makeOperation("getShiftingOffset", {}, &IRemAccess::getShiftingOffset),
      makeOperation("setShiftingOffset", {"offset: int"}, &IRemAccess::setShiftingOffset),
      makeOperation("setDateTimeLastShadingCorrection", {"time: date"},
                    &IRemAccess::setDateTimeLastShadingCorrection),
      makeOperation("getDateTimeLastShadingCorrection", {},
                    &IRemAccess::getDateTimeLastShadingCorrection),
      makeOperation("setDateTimeLastAutoGradationAdjustment", {"time: date"},
                    &IRemAccess::setDateTimeLastAutoGradationAdjustment),
      makeOperation("getDateTimeLastAutoGradationAdjustment", {},
                    &IRemAccess::getDateTimeLastAutoGradationAdjustment),
      makeOperation("getTrays", {}, &IRemAccess::getTrays),
      makeOperation("setTray", {"trayNumber: int", "tray: TrayInfo"}, &IRemAccess::setTray),
      makeOperation("getReplacementLevel", {"toner: Consumable"}, &IRemAccess::getReplacementLevel),
      makeOperation("setReplacementLevel", {"toner: Consumable", "level: TonerLevel"},
                    &IRemAccess::setReplacementLevel),
      makeOperation("getDeathMensSwitchState", {}, &IRemAccess::getDeathMensSwitchState),
      makeOperation("setDeathMensSwitchState", {"state: DeathMensSwitchState"},
                    &IRemAccess::setDeathMensSwitchState),
      makeOperation("getHighVolumeModeEnabled", {}, &IRemAccess::getHighVolumeModeEnabled),
      makeOperation("setHighVolumeModeEnabled", {"enabled: bool"},
                    &IRemAccess::setHighVolumeModeEnabled),
      makeOperation("getLongSheetsSupported", {}, &IRemAccess::getLongSheetsSupported),
      makeOperation("setLongSheetsSupported", {"supported: bool"},
                    &IRemAccess::setLongSheetsSupported),
      makeOperation("getKoltraDieConfiguration", {}, &IRemAccess::getKoltraDieConfiguration)};
  return table;
}

// A linear search by exact, case-sensitive name; null when there is none. The caller does not own
// the result, which points into the static table.
const Operation* findOperation(const std::string& name) {
  for (const auto& operation : operations()) {
    if (operation.name == name) {
      return &operation;
    }
  }
  return nullptr;
}

std::vector<std::string> operationNames() {
  std::vector<std::string> names;
  for (const auto& operation : operations()) {
    names.push_back(operation.name);
  }
  return names;
}

}  // namespace vm::host
