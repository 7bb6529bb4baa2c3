#pragma once

// Argument and result codecs: a scenario's YAML values to and from the
// module's types.

#include <boost/date_time/posix_time/ptime.hpp>
#include <list>
#include <map>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "tepi/Consumable.h"
#include "tepi/TrayInfo.h"
#include "vosk_morvek/IRemAccess.h"

// How the values that cross IRemAccess are written in a scenario, both ways:
// decode() reads a YAML node (raising NodeError with its line and what was
// expected), encode() writes the canonical node that results are compared by.
namespace vm::host {

template <class T>
struct Codec;

template <>
struct Codec<int> {
  static int decode(const YAML::Node& node);
  static YAML::Node encode(int value);
};

template <>
struct Codec<bool> {
  static bool decode(const YAML::Node& node);
  static YAML::Node encode(bool value);
};

template <>
struct Codec<std::string> {
  static std::string decode(const YAML::Node& node);
  static YAML::Node encode(const std::string& value);
};

// Wide texts are written as UTF-8; each code point becomes one wide character.
template <>
struct Codec<std::wstring> {
  static std::wstring decode(const YAML::Node& node);
  static YAML::Node encode(const std::wstring& value);
};

// "not-a-date-time", "+infinity", "-infinity", or an ISO date and time, basic
// (20190131T101500.25) or extended (2019-01-31T10:15:00.25).
template <>
struct Codec<boost::posix_time::ptime> {
  static boost::posix_time::ptime decode(const YAML::Node& node);
  static YAML::Node encode(const boost::posix_time::ptime& value);
};

template <>
struct Codec<std::list<std::string>> {
  static std::list<std::string> decode(const YAML::Node& node);
  static YAML::Node encode(const std::list<std::string>& value);
};

// A nested map of the fields, named after their accessors (sliderMinX,
// media: {name, weight, insertType, ...}); a missing field keeps its default.
template <>
struct Codec<zel::iface::tepi::MediaInfo> {
  static zel::iface::tepi::MediaInfo decode(const YAML::Node& node);
  static YAML::Node encode(const zel::iface::tepi::MediaInfo& value);
};

template <>
struct Codec<zel::iface::tepi::TrayInfo> {
  static zel::iface::tepi::TrayInfo decode(const YAML::Node& node);
  static YAML::Node encode(const zel::iface::tepi::TrayInfo& value);
};

// Tray number to tray.
template <>
struct Codec<std::map<int, zel::iface::tepi::TrayInfo>> {
  static std::map<int, zel::iface::tepi::TrayInfo> decode(const YAML::Node& node);
  static YAML::Node encode(const std::map<int, zel::iface::tepi::TrayInfo>& value);
};

// An enumerator, named or numbered. A number outside the enumeration is
// accepted (scenarios pass unsupported values on purpose) and written back as
// the number.
struct EnumName {
  const char* name;
  int value;
};

int decodeEnum(const YAML::Node& node, const std::vector<EnumName>& names, const char* typeName);
YAML::Node encodeEnum(int value, const std::vector<EnumName>& names);

const std::vector<EnumName>& consumableNames();
const std::vector<EnumName>& tonerLevelNames();
const std::vector<EnumName>& deathMensSwitchNames();
const std::vector<EnumName>& koltraDieConfigurationNames();

// The codec of an enumeration written by name: names() lists the names,
// typeName names the type in a refusal.
template <typename Type, const std::vector<EnumName>& (*names)(), const char* typeName>
struct EnumCodec {
  static Type decode(const YAML::Node& node) {
    return static_cast<Type>(decodeEnum(node, names(), typeName));
  }
  static YAML::Node encode(Type value) { return encodeEnum(value, names()); }
};

inline constexpr char kConsumableType[] = "zel::iface::tepi::Consumable";
inline constexpr char kTonerLevelType[] = "zel::dvcprx::vosk_morvek::TonerLevel";
inline constexpr char kDeathMensSwitchType[] = "zel::dvcprx::vosk_morvek::DeathMensSwitchState";
inline constexpr char kKoltraDieConfigurationType[] =
    "zel::dvcprx::vosk_morvek::KoltraDieConfiguration";

template <>
struct Codec<zel::iface::tepi::Consumable>
    : EnumCodec<zel::iface::tepi::Consumable, consumableNames, kConsumableType> {};
template <>
struct Codec<zel::dvcprx::vosk_morvek::TonerLevel>
    : EnumCodec<zel::dvcprx::vosk_morvek::TonerLevel, tonerLevelNames, kTonerLevelType> {};
template <>
struct Codec<zel::dvcprx::vosk_morvek::DeathMensSwitchState>
    : EnumCodec<zel::dvcprx::vosk_morvek::DeathMensSwitchState, deathMensSwitchNames,
                kDeathMensSwitchType> {};
template <>
struct Codec<zel::dvcprx::vosk_morvek::KoltraDieConfiguration>
    : EnumCodec<zel::dvcprx::vosk_morvek::KoltraDieConfiguration, koltraDieConfigurationNames,
                kKoltraDieConfigurationType> {};

// One line of flow-style YAML: how values are shown and compared.
std::string canonicalText(const YAML::Node& node);

// The narrow UTF-8 text of a wide text, for showing it.
std::string utf8(const std::wstring& text);

}  // namespace vm::host
