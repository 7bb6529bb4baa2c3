// The JSON form of the model (described in the stand-in's README). Load errors
// name the line and column and the place of the fault
// ("12:9: children[2].attributes.ATTR_FOO: ...") so that a broken fixture can
// be found without a debugger.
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
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Model.h"
#include "PathParser.h"
#include "persist_control/ModelControl.h"

namespace zel::ctlrsvc::persistlib::control {
namespace {

using Json = nlohmann::ordered_json;
using detail::Node;

constexpr RemResourceTypeID kRootType{1};
// Keeps a hostile file from exhausting the stack.
constexpr int kMaxDepth = kMaxModelDepth;

struct PlaceStep {
  std::string key;
  std::size_t index = 0;
  bool isIndex = false;

  bool operator==(const PlaceStep& other) const {
    return isIndex == other.isIndex && (isIndex ? index == other.index : key == other.key);
  }
};

using PlacePath = std::vector<PlaceStep>;

// Where a value stands in the document: a chain of keys and indexes up to the
// root, kept on the walk's own stack and made into text only for an error.
class Place {
 public:
  Place() = default;
  Place(const Place& parent, std::string_view key) : mParent(&parent), mKey(key) {}
  Place(const Place& parent, std::size_t index) : mParent(&parent), mIndex(index), mIsIndex(true) {}

  // The keys and indexes from the root down, as PlaceSteps.
  PlacePath steps() const;

 private:
  const Place* mParent = nullptr;
  std::string_view mKey;
  std::size_t mIndex = 0;
  bool mIsIndex = false;
};

PlacePath Place::steps() const {
  PlacePath path;
  for (const Place* at = this; at->mParent != nullptr; at = at->mParent) {
    path.push_back({std::string(at->mKey), at->mIndex, at->mIsIndex});
  }
  std::reverse(path.begin(), path.end());
  return path;
}

// "children[2].attributes.ATTR_FOO"
std::string placeText(const PlacePath& path) {
  std::string text;
  for (const auto& step : path) {
    if (step.isIndex) {
      text += "[" + std::to_string(step.index) + "]";
    } else {
      text += (text.empty() ? "" : ".") + step.key;
    }
  }
  return text;
}

// A fault found in the parsed document, before its line and column are known.
struct PlacedFault {
  PlacePath place;
  std::string message;
};

[[noreturn]] void fail(const Place& place, const std::string& message) {
  throw PlacedFault{place.steps(), message};
}

// Json's dump throws on text that is not UTF-8, so valueToJson asks this before it hands over a
// string.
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
    // char may be signed: without the cast, byte e9 could be negative and index before the table.
    // With it, the byte gives e and 9.
    const auto value = static_cast<unsigned char>(byte);
    hex += kDigits[value >> 4];
    hex += kDigits[value & 0x0F];
  }
  return hex;
}

// Appends to bytes and accepts both cases, so 4a0B adds the bytes 4a and 0b. On false, bytes may
// already hold the pairs before the bad one.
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

// The unsigned case comes first because is_number_integer is true for it too: 18446744073709551615
// read as signed would become -1 and pass the range check. Even 1.0 is refused, as it is no
// integer in JSON terms here. On false, result must not be used.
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

// An integer the model's 32 bits cannot hold, told with the range it must be in.
[[noreturn]] void failOutOfRange(const Json& value, const Place& place, int lowest) {
  fail(place, "an integer from " + std::to_string(lowest) + " to " + std::to_string(INT_MAX) +
                  " is expected, found " + value.dump());
}

// An integer within 32 bits, or, for one beyond them, the refusal naming the range.
bool checkedInt(const Json& value, const Place& place, int& result) {
  if (intFromJson(value, result)) {
    return true;
  }
  if (value.is_number_integer()) {
    failOutOfRange(value, place, INT_MIN);
  }
  return false;
}

RemResourceTypeID typeFromJson(const Json& value, const Place& place) {
  RemResourceTypeID type{};
  if (value.is_string()) {
    if (!resourceTypeFromName(value.get<std::string>(), type)) {
      fail(place, "unknown resource type " + value.get<std::string>());
    }
    return type;
  }
  int number = 0;
  if (value.is_number_integer() && !intFromJson(value, number)) {
    failOutOfRange(value, place, 0);
  }
  if (!intFromJson(value, number) || number < 0) {
    fail(place, "a resource type is a RES_ name or a number from 0 to " + std::to_string(INT_MAX));
  }
  return static_cast<RemResourceTypeID>(number);
}

RemAttributeIDEnum attributeFromKey(const std::string& key, const Place& place) {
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
StoredValue explicitValue(const Json& value, const Place& place) {
  StoredValue result;
  if (!value.contains("kind")) {
    fail(Place(place, "kind"), "missing");
  }
  if (value.contains("text") && value.contains("textBytes")) {
    fail(Place(place, "textBytes"), "either text or textBytes, not both");
  }
  for (const auto& [key, field] : value.items()) {
    const Place fieldPlace(place, key);
    if (key == "kind" || key == "int") {
      if (!checkedInt(field, fieldPlace, key == "kind" ? result.kind : result.intValue)) {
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

StoredValue valueFromJson(const Json& value, const Place& place) {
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
  if (!checkedInt(value, place, number)) {
    fail(place, "an attribute value is an integer, a boolean, a string or {kind, int, text}");
  }
  return integerValue(number);
}

void attributesFromJson(const Json& attributes, Node& node, const Place& place) {
  if (!attributes.is_object()) {
    fail(place, "attributes are an object");
  }
  for (const auto& [key, value] : attributes.items()) {
    const Place attributePlace(place, key);
    const RemAttributeIDEnum id = attributeFromKey(key, attributePlace);
    node.attributes[id] = valueFromJson(value, attributePlace);
  }
}

std::unique_ptr<Node> nodeFromJson(const Json& value, const Place& place, int depth);

void childrenFromJson(const Json& children, Node& node, const Place& place, int depth) {
  if (!children.is_array()) {
    fail(place, "children are an array");
  }
  for (std::size_t index = 0; index < children.size(); ++index) {
    node.children.push_back(nodeFromJson(children[index], Place(place, index), depth + 1));
  }
}

std::unique_ptr<Node> nodeFromJson(const Json& value, const Place& place, int depth) {
  if (depth > kMaxDepth) {
    fail(place, "resources nested deeper than " + std::to_string(kMaxDepth));
  }
  if (!value.is_object()) {
    fail(place, "a resource is an object");
  }
  if (!value.contains("type")) {
    fail(Place(place, "type"), "missing");
  }
  auto node = std::make_unique<Node>(typeFromJson(value["type"], Place(place, "type")));
  for (const auto& [key, field] : value.items()) {
    if (key == "attributes") {
      attributesFromJson(field, *node, Place(place, key));
    } else if (key == "children") {
      childrenFromJson(field, *node, Place(place, key), depth);
    } else if (key != "type") {
      fail(Place(place, key), "unknown key (type, attributes and children are allowed)");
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

  // The count lives outside the iterator, so the parser's copies share it. Each character must be
  // stepped over once only: two copies passing it would count it twice.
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

// Where the token that ends at or before the offset read so far starts: the
// parser has read one character past a number or a literal, and has just read
// a string's closing quote or a bracket.
std::size_t tokenStart(const std::string& text, std::size_t offset) {
  const std::string delimiters = " \t\r\n,:{}[]";
  std::size_t at = std::min(offset, text.size());
  at = at == 0 ? 0 : at - 1;
  while (at > 0 && std::string(" \t\r\n,:}]").find(text[at]) != std::string::npos) {
    --at;
  }
  if (text[at] == '"') {
    const auto open = at == 0 ? std::string::npos : text.rfind('"', at - 1);
    return open == std::string::npos ? at : open;
  }
  while (at > 0 && delimiters.find(text[at - 1]) == std::string::npos &&
         delimiters.find(text[at]) == std::string::npos) {
    --at;
  }
  return at;
}

// A fault whose line and column are known.
struct LocatedFault {
  std::size_t offset;
  std::string place;
  std::string message;
};

// The containers open at the parser's position, and so the place of the value
// or key it reads. Only the open containers are kept: memory follows the
// depth, which the first pass bounds.
class OpenContainers {
 public:
  struct Frame {
    bool array;
    std::size_t nextIndex;
    std::string pendingKey;
    std::set<std::string> keys;
  };

  void open(bool array) { mFrames.push_back({array, 0, {}, {}}); }
  void close() { mFrames.pop_back(); }
  bool empty() const { return mFrames.empty(); }
  std::size_t depth() const { return mFrames.size(); }
  Frame& innermost() { return mFrames.back(); }

  // Counts a value that starts in the innermost container; true when that
  // container is an array (an object's value is placed by its key).
  bool enterValue() {
    if (mFrames.empty() || !mFrames.back().array) {
      return false;
    }
    ++mFrames.back().nextIndex;
    return true;
  }

  // The innermost container's current child: its last key or index.
  PlaceStep currentStep() const { return stepIn(mFrames.back()); }

  // The place of the innermost container's current child, as text.
  std::string currentPlace() const {
    PlacePath path;
    for (const auto& frame : mFrames) {
      path.push_back(stepIn(frame));
    }
    return placeText(path);
  }

 private:
  static PlaceStep stepIn(const Frame& frame) {
    return frame.array ? PlaceStep{{}, frame.nextIndex - 1, true}
                       : PlaceStep{frame.pendingKey, 0, false};
  }

  std::vector<Frame> mFrames;
};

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

// The first pass: builds the document from the parser's events (the DOM
// parser with a callback scans a whole array at the end of each of its
// objects, which makes a long array quadratic) and refuses, where the parser
// stands, a document nested deeper than any model of kMaxDepth resources and a
// key met twice in one object.
class CheckedDocument : public nlohmann::json_sax<Json> {
 public:
  // A resource's object at kMaxDepth levels, its attributes and an explicit value.
  static constexpr std::size_t kMaxNesting = 2 * kMaxDepth + 2;

  CheckedDocument(const std::string& text, const std::size_t& offset)
      : mText(text), mOffset(offset) {}

  Json take() { return std::move(mRoot); }

  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(number_integer_t value) override { return add(value); }
  bool number_unsigned(number_unsigned_t value) override { return add(value); }
  bool number_float(number_float_t value, const string_t&) override { return add(value); }
  bool string(string_t& value) override { return add(std::move(value)); }
  bool binary(binary_t& value) override { return add(Json::binary(std::move(value))); }
  bool start_object(std::size_t) override { return open(Json::object(), false); }
  bool start_array(std::size_t) override { return open(Json::array(), true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    auto& frame = mOpen.innermost();
    frame.pendingKey = name;
    if (!frame.keys.insert(name).second) {
      refuse(mOpen.currentPlace(), "the key \"" + name + "\" appears twice in one object");
    }
    return true;
  }

  // A number beyond every integer and double (1e400) is refused where it
  // stands; anything else is not JSON, said in the file's terms.
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& error) override {
    constexpr int kNumberOverflow = 406;
    if (error.id == kNumberOverflow) {
      throw LocatedFault{tokenStart(mText, mOffset), "",
                         "not a model: a number beyond every integer and double"};
    }
    const std::size_t at = position == 0 ? 0 : position - 1;
    throw LocatedFault{at, "", "not JSON: " + notJsonReason(mText, at)};
  }

 private:
  // The value goes into the innermost container; the containers above it
  // do not change meanwhile, so the pointers to them stay valid.
  Json* add(Json value) {
    if (mContainers.empty()) {
      mRoot = std::move(value);
      return &mRoot;
    }
    mOpen.enterValue();
    Json& container = *mContainers.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    // The key is new to its object (key() refused a second one), so it is
    // appended in order without the look-up an object's operator[] makes,
    // which would make a wide object quadratic.
    auto& members = container.get_ref<Json::object_t&>();
    members.emplace_back(mOpen.innermost().pendingKey, std::move(value));
    return &members.back().second;
  }

  // The container is placed first, so that a refusal names its own index.
  bool open(Json container, bool array) {
    Json* placed = add(std::move(container));
    if (mContainers.size() > kMaxNesting) {
      refuse(mOpen.empty() ? std::string() : mOpen.currentPlace(),
             "resources nested deeper than " + std::to_string(kMaxDepth));
    }
    mContainers.push_back(placed);
    mOpen.open(array);
    return true;
  }

  bool close() {
    mContainers.pop_back();
    mOpen.close();
    return true;
  }

  [[noreturn]] void refuse(const std::string& place, const std::string& message) const {
    throw LocatedFault{tokenStart(mText, mOffset), place, message};
  }

  const std::string& mText;
  const std::size_t& mOffset;
  Json mRoot;
  std::vector<Json*> mContainers;
  OpenContainers mOpen;
};

// The second pass, for a fault found in the parsed document: reads the
// text's events again (building nothing) and finds where the place starts
// (for a key, where the key starts), or the nearest place that holds it.
class PlaceFinder : public nlohmann::json_sax<Json> {
 public:
  PlaceFinder(const std::string& text, const std::size_t& offset, const PlacePath& target)
      : mText(text), mOffset(offset), mTarget(target) {}

  // Stops the parse once the whole place is found.
  struct Found {};

  bool null() override { return enter(); }
  bool boolean(bool) override { return enter(); }
  bool number_integer(number_integer_t) override { return enter(); }
  bool number_unsigned(number_unsigned_t) override { return enter(); }
  bool number_float(number_float_t, const string_t&) override { return enter(); }
  bool string(string_t&) override { return enter(); }
  bool binary(binary_t&) override { return enter(); }
  bool start_object(std::size_t) override { return open(false); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    mOpen.innermost().pendingKey = name;
    match();
    return true;
  }
  // The first pass read the whole text: nothing is left to refuse.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  std::size_t offset() const { return mBest; }

 private:
  bool enter() {
    if (mOpen.empty()) {
      mBest = tokenStart(mText, mOffset);
      return true;
    }
    if (mOpen.enterValue()) {
      match();
    }
    return true;
  }

  bool open(bool array) {
    enter();
    mOpen.open(array);
    return true;
  }

  bool close() {
    mOpen.close();
    return true;
  }

  // The current child at depth d extends a match of the d steps above it.
  void match() {
    const std::size_t above = mOpen.depth() - 1;
    mMatched = std::min(mMatched, above);
    if (mMatched == above && above < mTarget.size() && mTarget[above] == mOpen.currentStep()) {
      mMatched = above + 1;
      mBest = tokenStart(mText, mOffset);
      if (mMatched == mTarget.size()) {
        throw Found{};
      }
    }
  }

  const std::string& mText;
  const std::size_t& mOffset;
  const PlacePath& mTarget;
  OpenContainers mOpen;
  std::size_t mMatched = 0;
  std::size_t mBest = 0;
};

// Both numbers count from 1, and the column counts bytes. In ab, newline, cd, offset 4 is the d:
// the second line starts at 3, which gives 2:2.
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

std::size_t offsetOf(const std::string& text, const PlacePath& place) {
  std::size_t offset = 0;
  PlaceFinder finder(text, offset, place);
  try {
    Json::sax_parse(CountingIterator(text.data(), &offset),
                    CountingIterator(text.data() + text.size(), &offset), &finder);
  } catch (const PlaceFinder::Found&) {
  }
  return finder.offset();
}

Json parseChecked(const std::string& text) {
  std::size_t offset = 0;
  CheckedDocument document(text, offset);
  try {
    Json::sax_parse(CountingIterator(text.data(), &offset),
                    CountingIterator(text.data() + text.size(), &offset), &document);
  } catch (const LocatedFault& fault) {
    refuse(text, fault.offset, fault.place, fault.message);
  }
  return document.take();
}

std::unique_ptr<Node> modelFromText(const std::string& text) {
  const Json document = parseChecked(text);
  try {
    auto root = nodeFromJson(document, Place(), 0);
    if (root->type != kRootType) {
      fail(Place(Place(), "type"), "the top resource must be RES_MODULAR_RESOURCE_MODEL");
    }
    return root;
  } catch (const PlacedFault& fault) {
    refuse(text, offsetOf(text, fault.place), placeText(fault.place), fault.message);
  }
}

// The name is used only when it leads back to this same id; otherwise the number is written, which
// attributeFromKey also reads.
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
  // Each test compares the whole value, not the kind alone. An integer 5 with the text 05 equals
  // no short form and is written with kind, int and text.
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

// Recursive, once a level: the model holds at most kMaxModelDepth levels
// (loading and addChild refuse deeper ones), so the stack stays bounded.
Json nodeToJson(const Node& node) {
  Json result = Json::object();
  result["type"] = typeToJson(node.type);
  if (!node.attributes.empty()) {
    // ordered_json keeps its members in a vector, so adding children may move attributes; this
    // reference is not used past its block.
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

// The text is parsed before installModel takes the write lock, so readers are held up only for the
// swap.
void loadModelJson(const std::string& json) { installModel(modelFromText(json)); }

namespace {

std::unique_ptr<Node> modelFromFile(const std::string& path) {
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw PersistError(path + ": cannot read the model file: " +
                       std::generic_category().message(errno != 0 ? errno : EIO));
  }
  // Read a chunk at a time, up to one byte past the limit: that byte tells a
  // file that is too long, and nothing more is read.
  std::string text;
  char chunk[1 << 16];
  while (file && text.size() <= kMaxModelFileBytes) {
    file.read(chunk, sizeof chunk);
    text.append(chunk, static_cast<std::size_t>(file.gcount()));
  }
  if (text.size() > kMaxModelFileBytes) {
    throw PersistError(path + ": cannot read the model file: larger than " +
                       std::to_string(kMaxModelFileBytes >> 20) + " MiB");
  }
  try {
    return modelFromText(text);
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

// The text can be loaded again only if the resource has the top resource's type, which
// modelFromText demands.
std::string dumpResourceJson(const Resource& resource) {
  const detail::ReadLock lock = detail::readModel();
  const Node* node = detail::attachedNode(resource.key());
  if (node == nullptr) {
    throw PersistError("dumpResourceJson: the handle names no resource of the model");
  }
  return nodeToJson(*node).dump(2);
}

}  // namespace zel::ctlrsvc::persistlib::control
