#include "platform/json/json_reader.h"

namespace ls {

JsonValue JsonReader::Parse(std::string_view text) {
  std::shared_ptr<nlohmann::json> document;
  try {
    // Exceptions off: a parse error gives a "discarded" value instead of throwing.
    document = std::make_shared<nlohmann::json>(
        nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false));
  } catch (const std::exception&) {
    return JsonValue();  // only running out of memory on a giant text gets here
  }
  if (document->is_discarded()) return JsonValue();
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
