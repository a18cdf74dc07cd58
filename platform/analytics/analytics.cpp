#include "platform/analytics/analytics.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/core/log.h"
#include "platform/json/json_reader.h"

namespace ls {

const char* AnalyticsSeverityName(AnalyticsSeverity severity) {
  switch (severity) {
    case AnalyticsSeverity::Debug:
      return "debug";
    case AnalyticsSeverity::Info:
      return "info";
    case AnalyticsSeverity::Warning:
      return "warning";
    case AnalyticsSeverity::Error:
      return "error";
    case AnalyticsSeverity::Critical:
      return "critical";
  }
  return "error";
}

Analytics::~Analytics() {
  if (file_) std::fclose(file_);
}

void Analytics::Initialize(const std::string& dataDir) {
  std::lock_guard lock(mutex_);
  if (initialized_) return;
  initialized_ = true;
  if (!dataDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    path_ = (std::filesystem::path(dataDir) / kFileName).string();
    file_ = std::fopen(path_.c_str(), "a");
    if (!file_) {
      Log::Warning(path_ + ": cannot open the analytics file (" + std::strerror(errno) +
                   "); events are kept in memory only");
    }
  }
  WritePending();
}

bool Analytics::IsInitialized() const {
  std::lock_guard lock(mutex_);
  return initialized_;
}

// Events leave the process (analytics.jsonl, the dump), and a message may quote a server that
// echoed a key, so their texts get the log's redaction of secrets.
void Analytics::DesignEvent(std::string_view name) {
  Send({{"kind", "design"}, {"name", Log::Redact(name)}});
}

void Analytics::ErrorEvent(AnalyticsSeverity severity, std::string_view message) {
  Send({{"kind", "error"},
        {"severity", AnalyticsSeverityName(severity)},
        {"message", Log::Redact(message)}});
}

void Analytics::Send(nlohmann::ordered_json event) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
  if (initialized_) WritePending();
}

void Analytics::WritePending() {
  for (; written_ < events_.size(); ++written_) {
    if (!file_) continue;
    // A message may hold any bytes (a server's answer); JsonDump keeps every line valid JSON.
    std::string line = JsonDump(events_[written_]) + "\n";
    // Flushed line by line, so the events before a crash are all there.
    if (std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0) {
      Log::Warning(path_ + ": cannot write the analytics file (" + std::strerror(errno) +
                   "); events are kept in memory only");
      std::fclose(file_);
      file_ = nullptr;
    }
  }
}

nlohmann::ordered_json Analytics::ToJson() const {
  std::lock_guard lock(mutex_);
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const nlohmann::ordered_json& event : events_) out.push_back(event);
  return out;
}

}  // namespace ls
