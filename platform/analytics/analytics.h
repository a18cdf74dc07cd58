#pragma once
// The analytics service: design events (a name) and error events (a severity and a message). Each
// event goes as one JSON line to analytics.jsonl in the data dir and is kept for the state dump.
// Events sent before Initialize are held and written once it runs. Texts registered as secrets
// with the log (Log::AddSecret) are redacted in every event.
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ls {

enum class AnalyticsSeverity { Debug, Info, Warning, Error, Critical };

// "debug", "info", "warning", "error", "critical".
const char* AnalyticsSeverityName(AnalyticsSeverity severity);

class Analytics {
 public:
  static constexpr const char* kFileName = "analytics.jsonl";

  Analytics() = default;
  ~Analytics();
  Analytics(const Analytics&) = delete;
  Analytics& operator=(const Analytics&) = delete;

  // Only the first call counts. An empty `dataDir` keeps the events in memory only.
  void Initialize(const std::string& dataDir);
  bool IsInitialized() const;

  void DesignEvent(std::string_view name);
  void ErrorEvent(AnalyticsSeverity severity, std::string_view message);

  // Every event sent, in order: [{"kind": "design", "name": "AppLaunch"},
  // {"kind": "error", "severity": "error", "message": "..."}].
  nlohmann::ordered_json ToJson() const;

 private:
  void Send(nlohmann::ordered_json event);
  void WritePending();

  mutable std::mutex mutex_;
  bool initialized_ = false;
  std::string path_;
  std::FILE* file_ = nullptr;
  std::vector<nlohmann::ordered_json> events_;
  size_t written_ = 0;  // events_[0, written_) are in the file (or have no file to go to)
};

}  // namespace ls
