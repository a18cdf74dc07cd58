#pragma once
// The engine's log: info, warning and error lines to standard error, to an optional copy file
// and to an in-memory record that the state dump writes. One call is always one line: control
// characters inside the text are escaped, and a line longer than 4 KiB is cut there with a note of
// how much was left out.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ls {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  static void Info(std::string_view text) { Write(LogLevel::Info, text); }
  static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  static void Error(std::string_view text) { Write(LogLevel::Error, text); }
  static void Write(LogLevel level, std::string_view text);

  // Where the copy goes ("" for none); opened for appending.
  static bool SetFile(const std::string& path);
  // Standard error can be silenced for tests that provoke many messages.
  static void SetEcho(bool echo);
  // Secrets registered here are replaced by "<redacted>" in every later line, and by Redact.
  static void AddSecret(const std::string& secret);
  // The text with every registered secret replaced by "<redacted>": the one redaction for all
  // text that leaves the process (log, dump, analytics, what the screen shows).
  static std::string Redact(std::string_view text);

  static std::vector<LogLine> Lines();
  static void Clear();
  static const char* LevelName(LogLevel level);
  // Escapes control characters (and the backslash) so the text stays on one line.
  static std::string Escape(std::string_view text);
};

}  // namespace ls
