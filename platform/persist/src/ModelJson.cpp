#include <algorithm>
#include <boost/locale/utf.hpp>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Model.h"
#include "PathParser.h"
#include "persist_control/ModelControl.h"

// The JSON form of the model (described in the stand-in's README). Load errors
// name the line and column and the place of the fault
// ("12:9: children[2].attributes.ATTR_FOO: ...") so that a broken fixture can
// be found without a debugger.
namespace zel::ctlrsvc::persistlib::control {
namespace {

using Json = nlohmann::ordered_json;
using detail::Node;

constexpr RemResourceTypeID kRootType{1};
// Deeper than any real model; keeps a hostile file from exhausting the stack.
constexpr int kMaxDepth = 64;

std::string member(const std::string& place, const std::string& key) {
  return place.empty() ? key : place + "." + key;
}

// A fault found in the parsed document, before its line and column are known.
struct PlacedFault {
  std::string place;
  std::string message;
};

[[noreturn]] void fail(const std::string& place, const std::string& message) {
  throw PlacedFault{place, message};
}

bool isUtf8(const std::string& text) {
  using Traits = boost::locale::utf::utf_traits<char>;
  for (auto next = text.begin(); next != text.end();) {
    const auto point = Traits::decode(next, text.end());
    if (point == boost::locale::utf::illegal || point == boost::locale::utf::incomplete) {
      return false;
    }
  }
  return true;
}

std::string hexOf(const std::string& bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string hex;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    hex += kDigits[value >> 4];
    hex += kDigits[value & 0x0F];
  }
  return hex;
}

bool bytesOfHex(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2 != 0) {
    return false;
  }
  const auto digit = [](char character) {
    const std::string digits = "0123456789abcdef";
    const auto found =
        digits.find(static_cast<char>(std::tolower(static_cast<unsigned char>(character))));
    return found == std::string::npos ? -1 : static_cast<int>(found);
  };
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]);
    const int low = digit(hex[i + 1]);
    if (high < 0 || low < 0) {
      return false;
    }
    bytes += static_cast<char>((high << 4) | low);
  }
  return true;
}

bool intFromJson(const Json& value, int& result) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    result = static_cast<int>(number);
    return number <= static_cast<std::uint64_t>(INT_MAX);
  }
  if (!value.is_number_integer()) {
    return false;
  }
  const auto number = value.get<std::int64_t>();
  result = static_cast<int>(number);
  return number >= INT_MIN && number <= INT_MAX;
}

RemResourceTypeID typeFromJson(const Json& value, const std::string& place) {
  RemResourceTypeID type{};
  if (value.is_string()) {
    if (!resourceTypeFromName(value.get<std::string>(), type)) {
      fail(place, "unknown resource type " + value.get<std::string>());
    }
    return type;
  }
  int number = 0;
  if (!intFromJson(value, number) || number < 0) {
    fail(place, "a resource type is a RES_ name or a non-negative number");
  }
  return static_cast<RemResourceTypeID>(number);
}

RemAttributeIDEnum attributeFromKey(const std::string& key, const std::string& place) {
  RemAttributeIDEnum id{};
  if (detail::parseAttributeName(key, id)) {
    return id;
  }
  const bool numeric = !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
  fail(place, numeric ? "attribute id outside 0.." + std::to_string(kLastAttributeId)
                      : std::string("unknown attribute"));
}

// {kind, int, text}, or {kind, int, textBytes} where the text is not UTF-8:
// its bytes in hexadecimal, two digits a byte.
StoredValue explicitValue(const Json& value, const std::string& place) {
  StoredValue result;
  if (!value.contains("kind")) {
    fail(member(place, "kind"), "missing");
  }
  if (value.contains("text") && value.contains("textBytes")) {
    fail(member(place, "textBytes"), "either text or textBytes, not both");
  }
  for (const auto& [key, field] : value.items()) {
    const std::string fieldPlace = member(place, key);
    if (key == "kind" || key == "int") {
      if (!intFromJson(field, key == "kind" ? result.kind : result.intValue)) {
        fail(fieldPlace, "an integer is expected");
      }
    } else if (key == "text") {
      if (!field.is_string()) {
        fail(fieldPlace, "a string is expected");
      }
      result.text = field.get<std::string>();
    } else if (key == "textBytes") {
      if (!field.is_string() || !bytesOfHex(field.get<std::string>(), result.text)) {
        fail(fieldPlace, "a string of hexadecimal digits, two a byte, is expected");
      }
    } else {
      fail(fieldPlace, "unknown key (kind, int, text and textBytes are allowed)");
    }
  }
  return result;
}

StoredValue valueFromJson(const Json& value, const std::string& place) {
  if (value.is_boolean()) {
    return booleanValue(value.get<bool>());
  }
  if (value.is_string()) {
    return textValue(value.get<std::string>());
  }
  if (value.is_object()) {
    return explicitValue(value, place);
  }
  int number = 0;
  if (!intFromJson(value, number)) {
    fail(place, "an attribute value is an integer, a boolean, a string or {kind, int, text}");
  }
  return integerValue(number);
}

void attributesFromJson(const Json& attributes, Node& node, const std::string& place) {
  if (!attributes.is_object()) {
    fail(place, "attributes are an object");
  }
  for (const auto& [key, value] : attributes.items()) {
    const std::string attributePlace = member(place, key);
    const RemAttributeIDEnum id = attributeFromKey(key, attributePlace);
    node.attributes[id] = valueFromJson(value, attributePlace);
  }
}

std::unique_ptr<Node> nodeFromJson(const Json& value, const std::string& place, int depth);

void childrenFromJson(const Json& children, Node& node, const std::string& place, int depth) {
  if (!children.is_array()) {
    fail(place, "children are an array");
  }
  for (std::size_t index = 0; index < children.size(); ++index) {
    node.children.push_back(
        nodeFromJson(children[index], place + "[" + std::to_string(index) + "]", depth + 1));
  }
}

std::unique_ptr<Node> nodeFromJson(const Json& value, const std::string& place, int depth) {
  if (depth > kMaxDepth) {
    fail(place, "resources nested deeper than " + std::to_string(kMaxDepth));
  }
  if (!value.is_object()) {
    fail(place, "a resource is an object");
  }
  if (!value.contains("type")) {
    fail(member(place, "type"), "missing");
  }
  auto node = std::make_unique<Node>(typeFromJson(value["type"], member(place, "type")));
  for (const auto& [key, field] : value.items()) {
    if (key == "attributes") {
      attributesFromJson(field, *node, member(place, key));
    } else if (key == "children") {
      childrenFromJson(field, *node, member(place, key), depth);
    } else if (key != "type") {
      fail(member(place, key), "unknown key (type, attributes and children are allowed)");
    }
  }
  return node;
}

// Reads the text one character at a time and keeps the count, so that each
// parser event knows where in the text it stands.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* at, std::size_t* offset) : mAt(at), mOffset(offset) {}
  reference operator*() const { return *mAt; }
  CountingIterator& operator++() {
    ++mAt;
    ++*mOffset;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return mAt == other.mAt; }
  bool operator!=(const CountingIterator& other) const { return mAt != other.mAt; }

 private:
  const char* mAt;
  std::size_t* mOffset;
};

// Where each place of the document starts, noted while parsing; a key met
// twice in one object is refused there.
class PlaceTracker {
 public:
  PlaceTracker(const std::string& text, const std::size_t& offset) : mText(text), mOffset(offset) {}

  // Where the token that ends at or before the offset read so far starts: the
  // parser has read one character past a number or a literal, and has just
  // read a string's closing quote or a bracket.
  std::size_t tokenStart() const {
    const std::string delimiters = " \t\r\n,:{}[]";
    std::size_t at = std::min(mOffset, mText.size());
    at = at == 0 ? 0 : at - 1;
    while (at > 0 && std::string(" \t\r\n,:}]").find(mText[at]) != std::string::npos) {
      --at;
    }
    if (mText[at] == '"') {
      const auto open = at == 0 ? std::string::npos : mText.rfind('"', at - 1);
      return open == std::string::npos ? at : open;
    }
    while (at > 0 && delimiters.find(mText[at - 1]) == std::string::npos &&
           delimiters.find(mText[at]) == std::string::npos) {
      --at;
    }
    return at;
  }

  bool event(Json::parse_event_t event, const Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        mFrames.push_back({event == Json::parse_event_t::array_start, enter(), {}, {}, 0});
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        mFrames.pop_back();
        break;
      case Json::parse_event_t::key:
        key(parsed.get<std::string>());
        break;
      case Json::parse_event_t::value:
        enter();
        break;
    }
    return true;
  }

  // The offset of a place, or of the nearest place that holds it.
  std::size_t offsetOf(std::string place) const {
    for (;;) {
      const auto found = mStarts.find(place);
      if (found != mStarts.end() || place.empty()) {
        return found != mStarts.end() ? found->second : 0;
      }
      const auto cut = place.find_last_of(".[");
      place = cut == std::string::npos ? std::string() : place.substr(0, cut);
    }
  }

 private:
  struct Frame {
    bool array;
    std::string place;
    std::set<std::string> keys;
    std::string pendingKey;
    int nextIndex;
  };

  // The place of the value that starts here, noted at its first character.
  std::string enter() {
    std::string place;
    if (!mFrames.empty()) {
      auto& parent = mFrames.back();
      place = parent.array ? parent.place + "[" + std::to_string(parent.nextIndex++) + "]"
                           : member(parent.place, parent.pendingKey);
    }
    mStarts.emplace(place, tokenStart());
    return place;
  }

  void key(const std::string& name) {
    auto& frame = mFrames.back();
    const auto place = member(frame.place, name);
    if (!frame.keys.insert(name).second) {
      mStarts[place] = tokenStart();
      fail(place, "the key \"" + name + "\" appears twice in one object");
    }
    mStarts.emplace(place, tokenStart());
    frame.pendingKey = name;
  }

  const std::string& mText;
  const std::size_t& mOffset;
  std::vector<Frame> mFrames;
  std::map<std::string, std::size_t> mStarts;
};

std::string lineAndColumn(const std::string& text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return std::to_string(line) + ":" + std::to_string(offset - lineStart + 1);
}

[[noreturn]] void refuse(const std::string& text, std::size_t offset, const std::string& place,
                         const std::string& message) {
  throw PersistError(lineAndColumn(text, offset) + ": " +
                     (place.empty() ? std::string("model") : place) + ": " + message);
}

// What is wrong where the JSON parser stopped, in the file's terms rather than
// the parser's own: the text ended early, or a character that has no place
// there.
std::string notJsonReason(const std::string& text, std::size_t at) {
  if (text.find_first_not_of(" \t\r\n", at) == std::string::npos) {
    return "the text ends before the JSON value does";
  }
  const auto character = static_cast<unsigned char>(text[at]);
  if (character < 0x20 || character >= 0x7F) {
    return "unexpected byte 0x" + hexOf(text.substr(at, 1));
  }
  return "unexpected \"" + text.substr(at, 1) + "\"";
}

std::unique_ptr<Node> modelFromText(const std::string& text) {
  std::size_t offset = 0;
  PlaceTracker places(text, offset);
  Json document;
  try {
    document = Json::parse(CountingIterator(text.data(), &offset),
                           CountingIterator(text.data() + text.size(), &offset),
                           [&places](int, Json::parse_event_t event, Json& parsed) {
                             return places.event(event, parsed);
                           });
  } catch (const PlacedFault& fault) {
    refuse(text, places.offsetOf(fault.place), fault.place, fault.message);
  } catch (const Json::parse_error& error) {
    const std::size_t at = error.byte == 0 ? 0 : error.byte - 1;
    refuse(text, at, "", "not JSON: " + notJsonReason(text, at));
  } catch (const Json::exception&) {
    // A number beyond every integer and double (1e400) is refused where it stands.
    refuse(text, places.tokenStart(), "", "not a model: a number beyond every integer and double");
  }
  try {
    auto root = nodeFromJson(document, "", 0);
    if (root->type != kRootType) {
      fail("type", "the top resource must be RES_MODULAR_RESOURCE_MODEL");
    }
    return root;
  } catch (const PlacedFault& fault) {
    refuse(text, places.offsetOf(fault.place), fault.place, fault.message);
  }
}

std::string attributeKey(RemAttributeIDEnum id) {
  RemAttributeIDEnum named{};
  std::string name = ToString(id);
  if (attributeIdFromName(name, named) && named == id) {
    return name;
  }
  return std::to_string(static_cast<int>(id));
}

Json typeToJson(RemResourceTypeID type) {
  RemResourceTypeID named{};
  const std::string name = resourceTypeName(type);
  if (resourceTypeFromName(name, named)) {
    return name;
  }
  return static_cast<int>(type);
}

// The short form when loading it gives the same value back.
Json valueToJson(const StoredValue& value) {
  if (value == integerValue(value.intValue)) {
    return value.intValue;
  }
  if (value == booleanValue(value.intValue != 0)) {
    return value.intValue != 0;
  }
  if (!isUtf8(value.text)) {
    return Json{{"kind", value.kind}, {"int", value.intValue}, {"textBytes", hexOf(value.text)}};
  }
  if (value == textValue(value.text)) {
    return value.text;
  }
  return Json{{"kind", value.kind}, {"int", value.intValue}, {"text", value.text}};
}

Json nodeToJson(const Node& node) {
  Json result = Json::object();
  result["type"] = typeToJson(node.type);
  if (!node.attributes.empty()) {
    Json& attributes = result["attributes"] = Json::object();
    for (const auto& [id, value] : node.attributes) {
      attributes[attributeKey(static_cast<RemAttributeIDEnum>(id))] = valueToJson(value);
    }
  }
  if (!node.children.empty()) {
    Json& children = result["children"] = Json::array();
    for (const auto& child : node.children) {
      children.push_back(nodeToJson(*child));
    }
  }
  return result;
}

void installModel(std::unique_ptr<Node> root) {
  const detail::WriteLock lock = detail::writeModel();
  detail::replaceRoot(std::move(root));
}

}  // namespace

void loadModelJson(const std::string& json) { installModel(modelFromText(json)); }

namespace {

std::unique_ptr<Node> modelFromFile(const std::string& path) {
  errno = 0;
  std::ifstream file(path);
  if (!file) {
    throw PersistError(path + ": cannot read the model file: " +
                       std::generic_category().message(errno != 0 ? errno : EIO));
  }
  std::ostringstream text;
  text << file.rdbuf();
  try {
    return modelFromText(text.str());
  } catch (const PersistError& error) {
    throw PersistError(path + ":" + error.what());
  }
}

}  // namespace

void loadModelFile(const std::string& path) { installModel(modelFromFile(path)); }

void checkModelFile(const std::string& path) { modelFromFile(path); }

std::string dumpModelJson() {
  const detail::ReadLock lock = detail::readModel();
  return nodeToJson(detail::modelRoot()).dump(2);
}

std::string dumpResourceJson(const Resource& resource) {
  const detail::ReadLock lock = detail::readModel();
  const Node* node = detail::attachedNode(resource.key());
  if (node == nullptr) {
    throw PersistError("dumpResourceJson: the handle names no resource of the model");
  }
  return nodeToJson(*node).dump(2);
}

}  // namespace zel::ctlrsvc::persistlib::control
