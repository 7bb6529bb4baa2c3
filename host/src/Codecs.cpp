// Decoding a scenario's arguments and expected results into the module's
// types, and writing results back in the form expectations use.
#include "Codecs.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/locale/encoding_utf.hpp>
#include <exception>
#include <functional>
#include <set>

#include "ScenarioError.h"

namespace vm::host {

namespace tepi = zel::iface::tepi;
namespace vosk = zel::dvcprx::vosk_morvek;

namespace {

// Hands back the caller's own node, so that a call can go straight on to Scalar(). A key with
// nothing after it is a null node and is refused, while a quoted empty text is a scalar and
// passes.
const YAML::Node& requireScalar(const YAML::Node& node, const char* expected) {
  if (!node.IsScalar()) {
    throw NodeError(node, std::string("expected ") + expected);
  }
  return node;
}

// yaml-cpp's conversion error is replaced by a NodeError that also quotes the text: "abc" for an
// int gives: expected an integer, found "abc".
template <class T>
T scalarAs(const YAML::Node& node, const char* expected) {
  requireScalar(node, expected);
  try {
    return node.as<T>();
  } catch (const YAML::Exception&) {
    throw NodeError(node,
                    std::string("expected ") + expected + ", found \"" + node.Scalar() + "\"");
  }
}

// The fields of a nested value, each with how to read it from its node and
// how to write it.
template <class T>
struct Field {
  // Not owned: the tables pass string literals, which outlive them.
  const char* name;
  std::function<void(T&, const YAML::Node&)> read;
  std::function<YAML::Node(const T&)> write;
};

// Builds a table row from an accessor pair. V is deduced from getter and setter together, so both
// must agree on the type, and it selects the Codec used in both directions.
template <class T, class V>
Field<T> field(const char* name, V (T::*getter)() const, void (T::*setter)(V)) {
  return {name,
          [setter](T& target, const YAML::Node& node) { (target.*setter)(Codec<V>::decode(node)); },
          [getter](const T& source) { return Codec<V>::encode((source.*getter)()); }};
}

// For accessors that pass by const reference. The by-value overload would match them too, with V
// as a reference type for which there is no Codec; this one is more specialized and wins, leaving
// V as the plain type.
template <class T, class V>
Field<T> field(const char* name, const V& (T::*getter)() const, void (T::*setter)(const V&)) {
  return {name,
          [setter](T& target, const YAML::Node& node) { (target.*setter)(Codec<V>::decode(node)); },
          [getter](const T& source) { return Codec<V>::encode((source.*getter)()); }};
}

template <class T>
T decodeFields(const YAML::Node& node, const std::vector<Field<T>>& fields, const char* what) {
  if (!node.IsMap()) {
    throw NodeError(node, std::string("expected a map of ") + what + " fields");
  }
  // Entries are applied to a default-constructed value, so {weight: 80} sets the weight and
  // touches nothing else.
  T value;
  for (const auto& entry : node) {
    const auto name = scalarAs<std::string>(entry.first, "a field name");
    bool known = false;
    for (const auto& candidate : fields) {
      if (name == candidate.name) {
        candidate.read(value, entry.second);
        known = true;
      }
    }
    // An unknown name is an error, since a misspelt field would otherwise just keep its default
    // unnoticed. The message lists the names in table order and points at the key, not at the
    // whole map.
    if (!known) {
      std::string names;
      for (const auto& candidate : fields) {
        names += names.empty() ? "" : ", ";
        names += candidate.name;
      }
      std::string message = std::string("expected a ") + what + " field (";
      message += names;
      message += "), found \"" + name + "\"";
      throw NodeError(entry.first, message);
    }
  }
  return value;
}

// Writes each field of the table, in table order and including those left at their default, so the
// result does not depend on which fields a scenario spelled out or in what order.
template <class T>
YAML::Node encodeFields(const T& value, const std::vector<Field<T>>& fields) {
  YAML::Node node(YAML::NodeType::Map);
  for (const auto& candidate : fields) {
    node[candidate.name] = candidate.write(value);
  }
  return node;
}

// The numbers in this list and the next four are cast straight to the enumeration by the codecs
// below, so each must equal the enumerator its name stands for.
const std::vector<EnumName>& assignStateNames() {
  static const std::vector<EnumName> names{{"ASSIGN_STATE_SHEET_DEFINED", 0},
                                           {"ASSIGN_STATE_NO_SHEET", 1},
                                           {"ASSIGN_STATE_INPUT_DISABLED", 2}};
  return names;
}
const std::vector<EnumName>& feedDirectionNames() {
  static const std::vector<EnumName> names{{"FEED_DIRECTION_LONG_EDGE", 0},
                                           {"FEED_DIRECTION_SHORT_EDGE", 1}};
  return names;
}
const std::vector<EnumName>& trayLiftStateNames() {
  static const std::vector<EnumName> names{{"TRAY_LIFT_DOWN", 0},
                                           {"TRAY_LIFT_MOVING_UP", 1},
                                           {"TRAY_LIFT_MOVING_DOWN", 2},
                                           {"TRAY_LIFT_UNKNOWN", 3},
                                           {"TRAY_LIFT_UP", 4}};
  return names;
}
const std::vector<EnumName>& trayDrawerStateNames() {
  static const std::vector<EnumName> names{
      {"TRAY_DRAWER_UNKNOWN", 0}, {"TRAY_DRAWER_OPEN", 1}, {"TRAY_DRAWER_CLOSED", 2}};
  return names;
}
const std::vector<EnumName>& insertTypeNames() {
  static const std::vector<EnumName> names{{"INSERT_TYPE_NONE", 0}, {"INSERT_TYPE_INSERT", 1}};
  return names;
}

}  // namespace

constexpr char kAssignStateType[] = "tepi::AssignState";
constexpr char kFeedDirectionType[] = "tepi::FeedDirection";
constexpr char kTrayLiftStateType[] = "tepi::TrayLiftState";
constexpr char kTrayDrawerStateType[] = "tepi::TrayDrawerState";
constexpr char kInsertTypeType[] = "tepi::InsertType";

template <>
struct Codec<tepi::AssignState> : EnumCodec<tepi::AssignState, assignStateNames, kAssignStateType> {
};
template <>
struct Codec<tepi::FeedDirection>
    : EnumCodec<tepi::FeedDirection, feedDirectionNames, kFeedDirectionType> {};
template <>
struct Codec<tepi::TrayLiftState>
    : EnumCodec<tepi::TrayLiftState, trayLiftStateNames, kTrayLiftStateType> {};
template <>
struct Codec<tepi::TrayDrawerState>
    : EnumCodec<tepi::TrayDrawerState, trayDrawerStateNames, kTrayDrawerStateType> {};
template <>
struct Codec<tepi::InsertType> : EnumCodec<tepi::InsertType, insertTypeNames, kInsertTypeType> {};

int Codec<int>::decode(const YAML::Node& node) { return scalarAs<int>(node, "an integer"); }
YAML::Node Codec<int>::encode(int value) { return YAML::Node(value); }

// yaml-cpp also reads forms such as yes and off; encode() writes them back as true and false, so
// the spelling makes no difference to a comparison.
bool Codec<bool>::decode(const YAML::Node& node) {
  return scalarAs<bool>(node, "a Boolean (true or false)");
}
YAML::Node Codec<bool>::encode(bool value) { return YAML::Node(value); }

// Takes the scalar's text without interpreting it, so an unquoted 12 or true is accepted as a
// text.
std::string Codec<std::string>::decode(const YAML::Node& node) {
  return requireScalar(node, "a text").Scalar();
}
YAML::Node Codec<std::string>::encode(const std::string& value) { return YAML::Node(value); }

// Overlong forms, surrogates and code points past U+10FFFF are refused; where
// wchar_t has 16 bits a character past U+FFFF becomes a surrogate pair.
std::wstring Codec<std::wstring>::decode(const YAML::Node& node) {
  const auto& text = requireScalar(node, "a text").Scalar();
  try {
    // The stop policy makes malformed input raise; the default would drop the bad bytes and accept
    // the rest.
    return boost::locale::conv::utf_to_utf<wchar_t>(text, boost::locale::conv::stop);
  } catch (const boost::locale::conv::conversion_error&) {
    throw NodeError(node, "expected a text in UTF-8");
  }
}
YAML::Node Codec<std::wstring>::encode(const std::wstring& value) {
  return YAML::Node(utf8(value));
}

boost::posix_time::ptime Codec<boost::posix_time::ptime>::decode(const YAML::Node& node) {
  const std::string text = requireScalar(node, "a date").Scalar();
  try {
    // Chooses the parser by shape: 2019-01-31T10:15:00 has both a dash and a capital T and is read
    // as extended, 20190131T101500 has no dash and is read as basic. The special values contain no
    // capital T, so they take the basic path too. An empty text fails the first test, so front()
    // is not called on it.
    if (text.find('-') != std::string::npos && text.find('T') != std::string::npos &&
        text.front() != '-') {
      return boost::posix_time::from_iso_extended_string(text);
    }
    return boost::posix_time::from_iso_string(text);
  } catch (const std::exception&) {
    // Boost reports bad digits and impossible dates with different exception types, whose common
    // base is std::exception.
    throw NodeError(node,
                    "expected a date (\"not-a-date-time\", \"+infinity\", \"-infinity\", "
                    "20190131T101500 or 2019-01-31T10:15:00), found \"" +
                        text + "\"");
  }
}
// Writes the basic form whichever form was read, so 2019-01-31T10:15:00 and 20190131T101500 both
// become 20190131T101500.
YAML::Node Codec<boost::posix_time::ptime>::encode(const boost::posix_time::ptime& value) {
  return YAML::Node(boost::posix_time::to_iso_string(value));
}

// A single text is not taken as a list of one, and a bare key is refused as well: an empty list
// must be written as []. A bad item is reported at its own node.
std::list<std::string> Codec<std::list<std::string>>::decode(const YAML::Node& node) {
  if (!node.IsSequence()) {
    throw NodeError(node, "expected a list of texts");
  }
  std::list<std::string> texts;
  for (const auto& item : node) {
    texts.push_back(Codec<std::string>::decode(item));
  }
  return texts;
}
YAML::Node Codec<std::list<std::string>>::encode(const std::list<std::string>& value) {
  // Typed from the start, so that an empty list is written as [] and not as null.
  YAML::Node node(YAML::NodeType::Sequence);
  for (const auto& text : value) {
    node.push_back(text);
  }
  return node;
}

namespace {

// The names are the keys a scenario uses, and their order is the order of the encoded map. A
// property without a row here can be neither set nor compared.
const std::vector<Field<tepi::MediaInfo>>& mediaFields() {
  using M = tepi::MediaInfo;
  static const std::vector<Field<M>> fields{
      field("name", &M::getName, &M::setName),
      field("mediaColor", &M::getMediaColor, &M::setMediaColor),
      field("description", &M::getDescription, &M::setDescription),
      field("weight", &M::getWeight, &M::setWeight),
      field("punchcount", &M::getPunchcount, &M::setPunchcount),
      field("cycleCount", &M::getCycleCount, &M::setCycleCount),
      field("width", &M::getWidth, &M::setWidth),
      field("length", &M::getLength, &M::setLength),
      field("insertType", &M::getInsertType, &M::setInsertType),
      field("tab", &M::getTab, &M::setTab),
      field("oriented", &M::getOriented, &M::setOriented)};
  return fields;
}

// The media row leads to Codec<tepi::MediaInfo>, so a tray's media is a nested map with its own
// field checks. The same rules hold for this table as for mediaFields().
const std::vector<Field<tepi::TrayInfo>>& trayFields() {
  using T = tepi::TrayInfo;
  static const std::vector<Field<T>> fields{
      field("isPresent", &T::getIsPresent, &T::setIsPresent),
      field("assignState", &T::getAssignState, &T::setAssignState),
      field("media", &T::getMedia, &T::setMedia),
      field("sliderMinX", &T::getSliderMinX, &T::setSliderMinX),
      field("sliderMaxX", &T::getSliderMaxX, &T::setSliderMaxX),
      field("sliderMinZ", &T::getSliderMinZ, &T::setSliderMinZ),
      field("sliderMaxZ", &T::getSliderMaxZ, &T::setSliderMaxZ),
      field("direction", &T::getDirection, &T::setDirection),
      field("liftState", &T::getLiftState, &T::setLiftState),
      field("drawerState", &T::getDrawerState, &T::setDrawerState),
      field("separationEnabled", &T::getSeparationEnabled, &T::setSeparationEnabled),
      field("inUse", &T::getInUse, &T::setInUse)};
  return fields;
}

}  // namespace

tepi::MediaInfo Codec<tepi::MediaInfo>::decode(const YAML::Node& node) {
  return decodeFields(node, mediaFields(), "MediaInfo");
}
YAML::Node Codec<tepi::MediaInfo>::encode(const tepi::MediaInfo& value) {
  return encodeFields(value, mediaFields());
}

tepi::TrayInfo Codec<tepi::TrayInfo>::decode(const YAML::Node& node) {
  return decodeFields(node, trayFields(), "TrayInfo");
}
YAML::Node Codec<tepi::TrayInfo>::encode(const tepi::TrayInfo& value) {
  return encodeFields(value, trayFields());
}

std::map<int, tepi::TrayInfo> Codec<std::map<int, tepi::TrayInfo>>::decode(const YAML::Node& node) {
  if (!node.IsMap()) {
    throw NodeError(node, "expected a map from tray number to TrayInfo");
  }
  std::map<int, tepi::TrayInfo> trays;
  for (const auto& entry : node) {
    // Keys are compared as numbers: 8 and 0x8 name the same tray, and the entry read later
    // replaces the earlier one.
    trays[Codec<int>::decode(entry.first)] = Codec<tepi::TrayInfo>::decode(entry.second);
  }
  return trays;
}
YAML::Node Codec<std::map<int, tepi::TrayInfo>>::encode(
    const std::map<int, tepi::TrayInfo>& value) {
  // Typed as a map because yaml-cpp can turn an untyped node that is indexed by 0, 1, 2 into a
  // list, and an empty one would be null. The std::map gives the trays in ascending order, however
  // the scenario listed them.
  YAML::Node node(YAML::NodeType::Map);
  for (const auto& [number, tray] : value) {
    node[number] = Codec<tepi::TrayInfo>::encode(tray);
  }
  return node;
}

// Tries the names first, by exact and case-sensitive match, then a number. With
// feedDirectionNames(), FEED_DIRECTION_SHORT_EDGE and 1 both give 1, and 7 gives 7.
int decodeEnum(const YAML::Node& node, const std::vector<EnumName>& names, const char* typeName) {
  requireScalar(node, typeName);
  for (const auto& candidate : names) {
    if (node.Scalar() == candidate.name) {
      return candidate.value;
    }
  }
  int number = 0;
  // Called directly because it returns false on a text that is no integer, where as<int>() would
  // raise; the message below can then list the known names.
  if (YAML::convert<int>::decode(node, number)) {
    return number;
  }
  std::string known;
  for (const auto& candidate : names) {
    known += known.empty() ? "" : ", ";
    known += candidate.name;
  }
  throw NodeError(node, std::string("expected a ") + typeName + " (" + known +
                            " or a number), found \"" + node.Scalar() + "\"");
}

// Prefers the name, so a scenario's 1 and FEED_DIRECTION_SHORT_EDGE encode alike; 7 has no name
// and stays 7. Were two names to share a value, the first in the list would be written.
YAML::Node encodeEnum(int value, const std::vector<EnumName>& names) {
  for (const auto& candidate : names) {
    if (candidate.value == value) {
      return YAML::Node(candidate.name);
    }
  }
  return YAML::Node(value);
}

// This list and the three after it take their values from the enumerators, so they follow a
// renumbering; a new enumerator still needs its own row, or it is written as a number.
const std::vector<EnumName>& consumableNames() {
  static const std::vector<EnumName> names{
      {"CONSUMABLE_UNKNOWN", tepi::CONSUMABLE_UNKNOWN},
      {"CONSUMABLE_WASTE_TONER", tepi::CONSUMABLE_WASTE_TONER},
      {"CONSUMABLE_TONER_CYAN", tepi::CONSUMABLE_TONER_CYAN},
      {"CONSUMABLE_TONER_MAGENTA", tepi::CONSUMABLE_TONER_MAGENTA},
      {"CONSUMABLE_TONER_YELLOW", tepi::CONSUMABLE_TONER_YELLOW},
      {"CONSUMABLE_TONER_BLACK", tepi::CONSUMABLE_TONER_BLACK},
      {"CONSUMABLE_DRUM", tepi::CONSUMABLE_DRUM},
      {"CONSUMABLE_FUSER", tepi::CONSUMABLE_FUSER}};
  return names;
}

const std::vector<EnumName>& tonerLevelNames() {
  static const std::vector<EnumName> names{{"TONER_LEVEL_NORMAL", vosk::TONER_LEVEL_NORMAL},
                                           {"TONER_LEVEL_LOW", vosk::TONER_LEVEL_LOW},
                                           {"TONER_LEVEL_NEAR_EMPTY", vosk::TONER_LEVEL_NEAR_EMPTY},
                                           {"TONER_LEVEL_EMPTY", vosk::TONER_LEVEL_EMPTY}};
  return names;
}

const std::vector<EnumName>& deathMensSwitchNames() {
  static const std::vector<EnumName> names{
      {"DEATH_MENS_SWITCH_NOT_SUPPORTED", vosk::DEATH_MENS_SWITCH_NOT_SUPPORTED},
      {"DEATH_MENS_SWITCH_INACTIVE", vosk::DEATH_MENS_SWITCH_INACTIVE},
      {"DEATH_MENS_SWITCH_ACTIVE", vosk::DEATH_MENS_SWITCH_ACTIVE}};
  return names;
}

const std::vector<EnumName>& koltraDieConfigurationNames() {
  static const std::vector<EnumName> names{
      {"KOLTRA_DIE_CONFIGURATION_PUNCH", vosk::KOLTRA_DIE_CONFIGURATION_PUNCH},
      {"KOLTRA_DIE_CONFIGURATION_CREASE", vosk::KOLTRA_DIE_CONFIGURATION_CREASE},
      {"KOLTRA_DIE_CONFIGURATION_PUNCH_OR_CREASE", vosk::KOLTRA_DIE_CONFIGURATION_PUNCH_OR_CREASE}};
  return names;
}

std::string canonicalText(const YAML::Node& node) {
  YAML::Emitter out;
  // Flow style is set for maps and lists alike, giving {name: Plain, weight: 80} where block style
  // would take a line for each field.
  out.SetMapFormat(YAML::Flow);
  out.SetSeqFormat(YAML::Flow);
  out << node;
  // The text belongs to the emitter and is copied into the returned string before the emitter
  // goes.
  return out.c_str();
}

// Skips what is not valid, such as a lone surrogate, where the wide decoder refuses bad input. A
// value can therefore be shown even if part of it has no UTF-8 form.
std::string utf8(const std::wstring& text) {
  return boost::locale::conv::utf_to_utf<char>(text, boost::locale::conv::skip);
}

}  // namespace vm::host
