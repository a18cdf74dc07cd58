#include "platform/core/log.h"

#include <cstdio>
#include <string>

namespace ls {
namespace {

struct LogState {
  std::mutex mutex;
  std::vector<LogLine> lines;
  std::vector<std::string> secrets;
  FILE* file = nullptr;
  bool echo = true;
};

LogState& State() {
  static LogState state;
  return state;
}

// A log line is for reading: input that arrived as megabytes (a link, a server answer) would fill
// the log file and the dump with no more to learn from it than its start.
constexpr size_t kMaxLineBytes = 4096;

// Cut after redaction, so that a secret straddling the cut is never left half shown.
void CutLongLine(std::string& line) {
  if (line.size() <= kMaxLineBytes) return;
  size_t keep = kMaxLineBytes;
  while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) --keep;
  const size_t cut = line.size() - keep;
  line.resize(keep);
  line += "... (" + std::to_string(cut) + " more bytes not logged)";
}

// Longer secrets come first in the list, so one that contains another is replaced whole.
void RedactSecrets(std::string& text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
      text.replace(at, secret.size(), "<redacted>");
      at += 10;
    }
  }
}

}  // namespace

const char* Log::LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "info";
}

std::string Log::Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void Log::Write(LogLevel level, std::string_view text) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  std::string line = Escape(text);
  RedactSecrets(line, s.secrets);
  CutLongLine(line);
  if (s.echo) std::fprintf(stderr, "[%s] %s\n", LevelName(level), line.c_str());
  if (s.file) {
    std::fprintf(s.file, "[%s] %s\n", LevelName(level), line.c_str());
    std::fflush(s.file);
  }
  s.lines.push_back({level, std::move(line)});
}

bool Log::SetFile(const std::string& path) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.file) std::fclose(s.file);
  s.file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
  return path.empty() || s.file != nullptr;
}

void Log::SetEcho(bool echo) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.echo = echo;
}

void Log::AddSecret(const std::string& secret) {
  if (secret.empty()) return;
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  for (const std::string& known : s.secrets)
    if (known == secret) return;
  auto at = s.secrets.begin();
  while (at != s.secrets.end() && at->size() >= secret.size()) ++at;
  s.secrets.insert(at, secret);
}

std::string Log::Redact(std::string_view text) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  std::string out(text);
  RedactSecrets(out, s.secrets);
  return out;
}

std::vector<LogLine> Log::Lines() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  return s.lines;
}

void Log::Clear() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.lines.clear();
}

}  // namespace ls
