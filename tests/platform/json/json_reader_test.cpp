/*
 * Checks the lenient reader for server answers, the parser with limits beneath it, and the two
 * functions that write JSON text. Reading goes from text to a JsonValue whose lookups give a
 * default on missing or mistyped members, so a caller can chain them without checks. The ParseJson
 * tests pin down the limits and the wording of errors, and feed the same refused texts to
 * JsonReader, which must turn them into an empty value. The writing tests require valid output for
 * broken UTF-8 too, using the JSON library as the reference.
 */
#include "platform/json/json_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace ls {
namespace {

using namespace std::string_literals;

// The fixed text that a failed upload reports, as the submission screen receives it.
constexpr const char* kFixedFailure =
    R"({"status": "failed","description":"Score not submitted","error":{"errorCode": "E500","errorDescription": "Can't connect"}})";

// What the submission screen reads from one server answer.
struct AnswerCase {
  const char* name;
  std::string text;
  bool isObject;
  std::string description;
  bool hasHighScore;  // present and not null
  // What Bool gives, which is false both for a real false and for a value of another type. The
  // string "true" is therefore present, with hasHighScore set, and still reads as false here.
  bool highScore;
  std::string errorCode;
  std::string errorDescription;
};

TEST(JsonReaderTest, ReadsServerAnswersTheWayTheSubmissionScreenDoes) {
  const AnswerCase cases[] = {
      {"success, new high score", R"({"description":"Score submitted","highScore":true})", true,
       "Score submitted", true, true, "", ""},
      {"success, no high score", R"({"description":"ok","highScore":false})", true, "ok", true,
       false, "", ""},
      {"high score null", R"({"description":"ok","highScore":null})", true, "ok", false, false, "",
       ""},
      {"high score missing", R"({"description":"ok"})", true, "ok", false, false, "", ""},
      {"high score of the wrong type", R"({"highScore":"true"})", true, "", true, false, "", ""},
      {"fixed failure", kFixedFailure, true, "Score not submitted", false, false, "E500",
       "Can't connect"},
      {"error that is not an object", R"({"description":"bad","error":"E500"})", true, "bad", false,
       false, "", ""},
      {"description of the wrong type", R"({"description":42,"error":{"errorCode":500}})", true, "",
       false, false, "", ""},
      {"empty text", "", false, "", false, false, "", ""},
      {"html error page", "<html><body>502 Bad Gateway</body></html>", false, "", false, false, "",
       ""},
      {"truncated", R"({"description":"Score sub)", false, "", false, false, "", ""},
      {"array", R"([{"description":"x"}])", false, "", false, false, "", ""},
      {"bare string", R"("description")", false, "", false, false, "", ""},
      {"invalid utf-8 inside", "{\"description\":\"\xff\"}", false, "", false, false, "", ""},
      {"escapes decoded", R"({"description":"a\"b\u00e9"})", true, "a\"b\xc3\xa9", false, false, "",
       ""},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    JsonValue answer = JsonReader::Parse(c.text);
    EXPECT_EQ(answer.IsObject(), c.isObject);
    EXPECT_EQ(answer.Text("description"), c.description);
    EXPECT_EQ(answer.Has("highScore") && !answer.IsNull("highScore"), c.hasHighScore);
    EXPECT_EQ(answer.Bool("highScore"), c.highScore);
    // When "error" is missing or is a plain string such as "E500", Member gives a value whose Text
    // is still the empty default, so the chain needs no check in between.
    EXPECT_EQ(answer.Member("error").Text("errorCode"), c.errorCode);
    EXPECT_EQ(answer.Member("error").Text("errorDescription"), c.errorDescription);
  }
}

TEST(JsonReaderTest, EmptyAndWrongTypesGiveTheDefault) {
  JsonValue empty = JsonReader::Parse("not json");
  EXPECT_TRUE(empty.IsEmpty());
  // A failed parse is empty, which is distinct from a JSON null; the "n" member below is the
  // opposite case.
  EXPECT_FALSE(empty.IsNullValue());
  EXPECT_TRUE(empty.Member("a").Member("b").IsEmpty());
  EXPECT_EQ(empty.Text("a", "fallback"), "fallback");

  JsonValue value = JsonReader::Parse(
      R"({"n":null,"t":"text","b":true,"i":-3,"u":18446744073709551615,"f":2.5,"o":{"x":1}})");
  EXPECT_TRUE(value.IsNull("n"));
  // A missing member doesn't count as null, so a caller that treats both alike has to test Has as
  // well, as the answer cases above do.
  EXPECT_FALSE(value.IsNull("missing"));
  EXPECT_TRUE(value.Member("n").IsNullValue());
  // Nothing is converted to text: a boolean and an object both give the fallback.
  EXPECT_EQ(value.Text("b", "d"), "d");
  EXPECT_EQ(value.Text("o", "d"), "d");
  // The default is true here because false could not be told apart from a failed conversion.
  EXPECT_TRUE(value.Bool("t", true));
  EXPECT_EQ(value.Int("i"), -3);
  // 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit integer, so the default 9
  // comes back instead of a wrapped -1. The 2.5 below is likewise not cut to 2.
  EXPECT_EQ(value.Int("u", 9), 9);
  EXPECT_EQ(value.Int("f", 9), 9);
  // The other direction is allowed: an integer reads as a floating-point number.
  EXPECT_EQ(value.Number("i"), -3.0);
  EXPECT_EQ(value.Number("t", 1.5), 1.5);
  EXPECT_EQ(value.Member("o").Int("x"), 1);
  // Members of a member outlive the value they came from.
  JsonValue inner = JsonReader::Parse(R"({"o":{"x":"kept"}})").Member("o");
  EXPECT_EQ(inner.Text("x"), "kept");
}

// Every reader parses through ParseJson: what it refuses, and where it says the fault is.
TEST(ParseJsonTest, RefusesNumbersAndNestingBeyondWhatItHoldsWithTheirPlace) {
  // One level more than the limit of 128, so the bracket that breaks it is the 129th character.
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  // Each text comes with a part of the message it must produce. Brackets inside a string don't
  // count as nesting: in the fourth entry the first bracket is level 1, the string and separators
  // run to column 9, level 2 opens at column 10, and level 129 therefore at column 137.
  const std::pair<std::string, std::string> refused[] = {
      {"1e400", "line 1, column 1: number overflow parsing '1e400'"},
      {"{\"a\":\n  [1, -1e400]}", "line 2, column 7: number overflow parsing '-1e400'"},
      {deep, "line 1, column 129: nested deeper than 128 levels"},
      {"[\"[[[[\", " + std::string(200, '['), "line 1, column 137: nested deeper than 128 levels"},
      {std::string(1000000, '['), "line 1, column 129: nested deeper than 128 levels"},
      {"[1, 2", "line 1, column 6: syntax error"},
      {"\"" + std::string(100000, 'x'), "..."},  // the quoted token is cut
  };
  for (const auto& [text, message] : refused) {
    SCOPED_TRACE(text.substr(0, 40));
    nlohmann::ordered_json out;
    std::string error;
    bool pastLimit = false;
    EXPECT_FALSE(ParseJson(text, out, error, kJsonMaxDepth, &pastLimit));
    EXPECT_NE(error.find(message), std::string::npos) << error;
    // The message must stay short even when the faulty token is 100000 characters long.
    EXPECT_LT(error.size(), 300u);
    // The flag separates well-formed input that exceeds a limit, in number range or depth, from
    // text that is simply broken. The syntax error and the unterminated string must leave it
    // false.
    EXPECT_EQ(pastLimit, message.find("syntax") == std::string::npos && message != "...");
    EXPECT_TRUE(JsonReader::Parse(text).IsEmpty());  // a server answer of the same
  }
  nlohmann::json out;
  std::string error;
  // Exactly at both limits: 128 levels around the largest finite double.
  const std::string edge = std::string(128, '[') + "1.7976931348623157e308" + std::string(128, ']');
  ASSERT_TRUE(ParseJson(edge, out, error)) << error;
  ASSERT_TRUE(ParseJson("{\"a\": [1, 1e-400, 18446744073709551615]}", out, error)) << error;
  // Too small a number is not an error, unlike one that is too large: 1e-400 is rounded to zero.
  EXPECT_EQ(out["a"][1], 0.0);
  EXPECT_TRUE(out["a"][2].is_number_unsigned());
  // The depth limit is an argument, so the 129 levels refused above parse once it is raised by
  // one.
  EXPECT_TRUE(ParseJson(deep, out, error, 129));
}

TEST(JsonQuoteTest, EscapesAndRepairs) {
  // U+FFFD, the replacement character, in UTF-8.
  const std::string fffd = "\xEF\xBF\xBD";
  // A sequence cut short gives one replacement for all its bytes, while bytes that can't form a
  // sequence at all give one each: E2 82 becomes one, ED A0 80 becomes three. The byte after a cut
  // sequence is kept, as the "A" shows.
  const std::pair<std::string, std::string> cases[] = {
      {"Ann", R"("Ann")"},
      {"", R"("")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"line\nbreak\ttab\r\b\f", R"("line\nbreak\ttab\r\b\f")"},
      {"\x01\x1f"s + "\0"s, R"("\u0001\u001f\u0000")"},
      {"\x7f/", "\"\x7f/\""},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"a\x80z", "\"a" + fffd + "z\""},
      {"\xE2\x82", "\"" + fffd + "\""},  // truncated: one replacement
      {"\xF0\x9F\x98"
       "A",
       "\"" + fffd + "A\""},                                          // truncated before ASCII
      {"\xC0\xAF", "\"" + fffd + fffd + "\""},                        // overlong
      {"\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},             // surrogate
      {"\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},  // beyond U+10FFFF
      {"\xFF\"", "\"" + fffd + "\\\"\""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(JsonQuote(in), out) << "input: "
                                  << nlohmann::json(in).dump(
                                         -1, ' ', true, nlohmann::json::error_handler_t::replace);
  }
}

// Whatever the bytes, the literal parses back as one string; for valid UTF-8 it is exactly what
// the JSON library itself writes, and the text survives the round trip.
TEST(JsonQuoteTest, AnyBytesGiveOneValidString) {
  // The fixed seed makes a failure repeat on the next run.
  std::mt19937 random(12345);
  for (int n = 0; n < 2000; ++n) {
    // Lengths run from 0 to 11, so the empty string is covered too.
    std::string bytes(random() % 12, '\0');
    // Half the strings come from a small alphabet of tricky bytes, the rest from all 256.
    const std::string tricky = "a\"\\\n\x01\x7f\x80\xBF\xC2\xC3\xA9\xE0\xED\xF0\xF4\xFF";
    for (char& c : bytes) {
      c = n % 2 ? tricky[random() % tricky.size()] : static_cast<char>(random() % 256);
    }
    std::string quoted = JsonQuote(bytes);
    nlohmann::json parsed = nlohmann::json::parse(quoted, nullptr, false);
    ASSERT_TRUE(parsed.is_string()) << quoted;
    nlohmann::json original = bytes;
    bool valid = true;
    // The library's default dump throws on invalid UTF-8, which makes it the judge of whether the
    // exact comparison below applies.
    try {
      original.dump();
    } catch (const nlohmann::json::type_error&) {
      valid = false;
    }
    if (valid) {
      EXPECT_EQ(quoted, original.dump());
      EXPECT_EQ(parsed.get<std::string>(), bytes);
    }
  }
}

TEST(JsonDumpTest, NeverThrowsOnInvalidUtf8) {
  // Keys need the same repair as values. The ordered type keeps the members as inserted, so the
  // expected text can be compared whole.
  nlohmann::ordered_json value = {{"name", "bad\xff"}, {"\xfe", 1}};
  EXPECT_EQ(JsonDump(value), "{\"name\":\"bad\xEF\xBF\xBD\",\"\xEF\xBF\xBD\":1}");
  EXPECT_EQ(JsonDump(nlohmann::json::array({1, 2}), 2), "[\n  1,\n  2\n]");
}

}  // namespace
}  // namespace ls
