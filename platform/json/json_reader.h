#pragma once
// Reading and writing JSON without exceptions. The reader takes any text (a server's answer, an
// HTML error page, nothing at all) and answers every question with a value or the caller's
// default; the writers always produce valid JSON, whatever bytes they are given.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace ls {

// A read-only view of one value inside a parsed document; copies are cheap and share the
// document. A value that is missing (an invalid text, an absent member) reads as empty.
class JsonValue {
 public:
  JsonValue() = default;

  bool IsEmpty() const { return node_ == nullptr; }
  bool IsObject() const { return node_ && node_->is_object(); }
  // True when this value is present and JSON null.
  bool IsNullValue() const { return node_ && node_->is_null(); }

  // Members of an object; on anything else, every member is missing.
  bool Has(std::string_view name) const;
  // True when the member is present and JSON null (a missing member is not null).
  bool IsNull(std::string_view name) const;
  JsonValue Member(std::string_view name) const;

  // A member of another type, or a missing one, reads as the default.
  std::string Text(std::string_view name, std::string_view def = "") const;
  bool Bool(std::string_view name, bool def = false) const;
  int64_t Int(std::string_view name, int64_t def = 0) const;
  double Number(std::string_view name, double def = 0.0) const;

  // The value itself, read the same way.
  std::string AsText(std::string_view def = "") const;
  bool AsBool(bool def = false) const;

 private:
  friend class JsonReader;
  JsonValue(std::shared_ptr<const nlohmann::json> document, const nlohmann::json* node)
      : document_(std::move(document)), node_(node) {}
  const nlohmann::json* Find(std::string_view name) const;

  std::shared_ptr<const nlohmann::json> document_;
  const nlohmann::json* node_ = nullptr;
};

class JsonReader {
 public:
  // Never throws: a text that is not JSON gives an empty value.
  static JsonValue Parse(std::string_view text);
};

// How deeply arrays and objects may nest in a JSON text. No setting, script or server answer
// comes near it, and it keeps every walk that recurses over a value (copies, dumps,
// comparisons) far from the end of the stack.
inline constexpr int kJsonMaxDepth = 128;

// Parses a whole text and never throws. A text that is not JSON, that holds a number no double
// can hold, or that nests deeper than `maxDepth` gives false and one line in `error`:
// "line L, column C: PROBLEM". `pastLimit`, when given, tells the last two (JSON, but more than
// a reader holds) from a text that is not JSON at all.
bool ParseJson(std::string_view text, nlohmann::json& out, std::string& error,
               int maxDepth = kJsonMaxDepth, bool* pastLimit = nullptr);
bool ParseJson(std::string_view text, nlohmann::ordered_json& out, std::string& error,
               int maxDepth = kJsonMaxDepth, bool* pastLimit = nullptr);

// A JSON string literal, quotes included: the quotation mark, the reverse solidus and control
// characters are escaped, and every invalid UTF-8 sequence becomes U+FFFD.
std::string JsonQuote(std::string_view bytes);

// Like dump(), but never throws: invalid UTF-8 inside strings is replaced by U+FFFD.
std::string JsonDump(const nlohmann::ordered_json& value, int indent = -1);
std::string JsonDump(const nlohmann::json& value, int indent = -1);

}  // namespace ls
