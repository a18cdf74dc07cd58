#include "platform/json/json_reader.h"

#include <algorithm>

namespace ls {

namespace {

// The library's own document builder, with a bound on nesting and errors that keep their
// byte offset (its out-of-range error for a number like 1e400 carries no line of its own).
template <class Json>
class BoundedBuilder {
 public:
  using number_integer_t = typename Json::number_integer_t;
  using number_unsigned_t = typename Json::number_unsigned_t;
  using number_float_t = typename Json::number_float_t;
  using string_t = typename Json::string_t;
  using binary_t = typename Json::binary_t;

  BoundedBuilder(Json& root, int maxDepth)
      : dom_(root, /*allow_exceptions=*/false), maxDepth_(maxDepth) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& text) { return dom_.number_float(v, text); }
  bool string(string_t& v) { return dom_.string(v); }
  bool binary(binary_t& v) { return dom_.binary(v); }
  bool key(string_t& v) { return dom_.key(v); }
  bool start_object(std::size_t n) { return Enter() && dom_.start_object(n); }
  bool start_array(std::size_t n) { return Enter() && dom_.start_array(n); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t offset, const std::string& token,
                   const nlohmann::detail::exception& e) {
    // The offset is just past the token; the message points at its start.
    failedAt_ = offset >= token.size() ? offset - token.size() : 0;
    problem_ = e.what();
    outOfRange_ = dynamic_cast<const nlohmann::detail::out_of_range*>(&e) != nullptr;
    return false;
  }

  bool TooDeep() const { return tooDeep_; }
  bool OutOfRange() const { return outOfRange_; }
  std::size_t FailedAt() const { return failedAt_; }
  const std::string& Problem() const { return problem_; }

 private:
  bool Enter() {
    if (++depth_ <= maxDepth_) return true;
    tooDeep_ = true;
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  int maxDepth_;
  int depth_ = 0;
  bool tooDeep_ = false;
  bool outOfRange_ = false;
  std::size_t failedAt_ = 0;
  std::string problem_;
};

// The offset of the bracket that opens level maxDepth + 1, for the message; the parser already
// stopped there, so the text before it is well formed.
std::size_t DeepestBracket(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return text.size();
}

std::string LineAndColumn(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1, lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i)
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

// A message quotes the token it stopped at, which may be a whole megabyte-long string.
std::string Capped(std::string text) {
  constexpr std::size_t kMax = 200;
  if (text.size() <= kMax) return text;
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

template <class Json>
bool ParseBounded(std::string_view text, Json& out, std::string& error, int maxDepth,
                  bool* pastLimit) {
  if (pastLimit) *pastLimit = false;
  Json document;
  BoundedBuilder<Json> builder(document, maxDepth);
  bool ok = false;
  try {
    ok = Json::sax_parse(text.data(), text.data() + text.size(), &builder);
  } catch (const std::exception&) {
    error = "too large to read";  // only running out of memory gets here
    return false;
  }
  if (ok) {
    out = std::move(document);
    return true;
  }
  if (pastLimit) *pastLimit = builder.TooDeep() || builder.OutOfRange();
  if (builder.TooDeep()) {
    error = LineAndColumn(text, DeepestBracket(text, maxDepth)) + ": nested deeper than " +
            std::to_string(maxDepth) + " levels";
    return false;
  }
  // "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error ..." keeps
  // its own place; "[json.exception.out_of_range.406] number overflow ..." gets one.
  std::string what = builder.Problem();
  std::size_t at = what.find(" at line ");
  if (at != std::string::npos) {
    error = Capped(what.substr(at + 4));
  } else {
    std::size_t tag = what.find("] ");
    error = LineAndColumn(text, builder.FailedAt()) + ": " +
            Capped(tag == std::string::npos ? what : what.substr(tag + 2));
  }
  return false;
}

}  // namespace

bool ParseJson(std::string_view text, nlohmann::json& out, std::string& error, int maxDepth,
               bool* pastLimit) {
  return ParseBounded(text, out, error, maxDepth, pastLimit);
}

bool ParseJson(std::string_view text, nlohmann::ordered_json& out, std::string& error, int maxDepth,
               bool* pastLimit) {
  return ParseBounded(text, out, error, maxDepth, pastLimit);
}

JsonValue JsonReader::Parse(std::string_view text) {
  auto document = std::make_shared<nlohmann::json>();
  std::string error;
  if (!ParseJson(text, *document, error)) return JsonValue();
  const nlohmann::json* root = document.get();
  return JsonValue(std::move(document), root);
}

// value() and at() throw on a wrong type, so every read goes through find() on a checked object.
const nlohmann::json* JsonValue::Find(std::string_view name) const {
  if (!node_ || !node_->is_object()) return nullptr;
  auto it = node_->find(name);
  return it == node_->end() ? nullptr : &*it;
}

bool JsonValue::Has(std::string_view name) const {
  return Find(name) != nullptr;
}

bool JsonValue::IsNull(std::string_view name) const {
  const nlohmann::json* member = Find(name);
  return member && member->is_null();
}

JsonValue JsonValue::Member(std::string_view name) const {
  const nlohmann::json* member = Find(name);
  return member ? JsonValue(document_, member) : JsonValue();
}

std::string JsonValue::Text(std::string_view name, std::string_view def) const {
  return Member(name).AsText(def);
}

bool JsonValue::Bool(std::string_view name, bool def) const {
  return Member(name).AsBool(def);
}

int64_t JsonValue::Int(std::string_view name, int64_t def) const {
  const nlohmann::json* member = Find(name);
  if (!member) return def;
  // is_number_integer() also holds for unsigned values, and one beyond the signed range is not
  // an int64.
  if (member->is_number_unsigned()) {
    uint64_t value = member->get<uint64_t>();
    return value <= static_cast<uint64_t>(INT64_MAX) ? static_cast<int64_t>(value) : def;
  }
  return member->is_number_integer() ? member->get<int64_t>() : def;
}

double JsonValue::Number(std::string_view name, double def) const {
  const nlohmann::json* member = Find(name);
  return member && member->is_number() ? member->get<double>() : def;
}

std::string JsonValue::AsText(std::string_view def) const {
  return node_ && node_->is_string() ? node_->get_ref<const std::string&>() : std::string(def);
}

bool JsonValue::AsBool(bool def) const {
  return node_ && node_->is_boolean() ? node_->get<bool>() : def;
}

namespace {

// Length of the valid UTF-8 sequence at the front of `bytes`, or 0 when it is invalid; `prefix`
// then says how many bytes belong to its longest valid beginning, which one U+FFFD replaces.
size_t SequenceLength(std::string_view bytes, size_t* prefix) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = at(0);
  *prefix = 1;
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return 0;
    unsigned char c = at(i);
    if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return 0;
    *prefix = i + 1;
  }
  return length;
}

}  // namespace

std::string JsonQuote(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '"';
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    size_t prefix = 0;
    size_t length = SequenceLength(bytes.substr(i), &prefix);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      i += prefix;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  out += '"';
  return out;
}

template <class Json>
static std::string DumpSafely(const Json& value, int indent) {
  try {
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (...) {
    // Only an allocation failure can get here; the caller still gets valid JSON.
    return "null";
  }
}

std::string JsonDump(const nlohmann::ordered_json& value, int indent) {
  return DumpSafely(value, indent);
}

std::string JsonDump(const nlohmann::json& value, int indent) {
  return DumpSafely(value, indent);
}

}  // namespace ls
