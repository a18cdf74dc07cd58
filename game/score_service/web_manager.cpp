/*
 * Holds the run's scores in memory, mirrors them in the key-value store and posts them to the
 * score server as JSON. Initialize chooses the sandbox or live settings, loads stored scores and
 * listens for launch links, which supply PlayerID; it overwrites the address, key and game ID that
 * Upload uses, so it belongs before the first upload. Upload is a routine that waits for the
 * answer and reports it through a success or failure event. It clears the stored copy only after a
 * success, so a failed score outlives a restart.
 */
#include "game/score_service/web_manager.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "game/score_service/uri_helper.h"
#include "platform/analytics/analytics_system.h"
#include "platform/events/events_system.h"
#include "platform/http/http_system.h"
#include "platform/json/json_reader.h"
#include "platform/links/links_system.h"
#include "platform/store/key_value_store.h"

namespace lockshot {

namespace {

// Server answers go to the log and to analytics; an oversized answer must not become a
// megabyte-long log line (and dump entry), so only its head is kept there. Secrets are redacted
// before the cut: cutting first could leave the head of a key where no redaction finds it.
constexpr size_t kLoggedAnswerBytes = 2048;

std::string ForLog(const std::string& answer) {
  const std::string text = ls::Log::Redact(answer);
  // A redacted text of 5000 bytes is logged as its first 2048 bytes followed by "... (5000 bytes
  // in all)".
  if (text.size() <= kLoggedAnswerBytes) return text;
  return text.substr(0, kLoggedAnswerBytes) + "... (" + std::to_string(text.size()) +
         " bytes in all)";
}

}  // namespace

WebManager::WebManager() = default;
WebManager::~WebManager() = default;

void WebManager::Reflect(ls::TypeBuilder<WebManager>& t) {
  t.Field("initialized", &WebManager::initialized);
  t.Field("ScorePostSuccessResponse", &WebManager::ScorePostSuccessResponse);
  t.Field("ScorePostFailResponse", &WebManager::ScorePostFailResponse);
  t.Field("PlayerID", &WebManager::PlayerID);
  t.Field("PrimaryScore", &WebManager::PrimaryScore);
  t.Field("SecondaryScore", &WebManager::SecondaryScore);
  t.Field("PrimaryScoreInt", &WebManager::PrimaryScoreInt);
  t.Field("SecondaryScoreFloat", &WebManager::SecondaryScoreFloat);
  t.Field("sandboxPostURL", &WebManager::sandboxPostURL);
  t.Field("sandboxID", &WebManager::sandboxID).Secret();
  t.Field("sandboxGameID", &WebManager::sandboxGameID);
  t.Field("livePostURL", &WebManager::livePostURL);
  t.Field("liveID", &WebManager::liveID).Secret();
  t.Field("liveGameID", &WebManager::liveGameID);
  t.Field("isSandbox", &WebManager::isSandbox);
  t.Field("postScoreUrl", &WebManager::postScoreUrl);
  t.Field("id", &WebManager::id).Secret();
  t.Field("gameID", &WebManager::gameID);
  t.Field("firstSceneName", &WebManager::firstSceneName);
  t.Field("challenge", &WebManager::challenge);
  t.Field("savedScore", &WebManager::savedScore);
  t.Field("primaryScoreKey", &WebManager::primaryScoreKey);
  t.Field("secondaryScoreKey", &WebManager::secondaryScoreKey);
  t.Field("shouldUploadScore", &WebManager::shouldUploadScore);
  t.Field("justLoaded", &WebManager::justLoaded);
  // The cast picks the overload without arguments; the bare name would be ambiguous.
  t.Method("StartPostRequest", static_cast<void (WebManager::*)()>(&WebManager::StartPostRequest));
}

void WebManager::RegisterSecrets() const {
  // Scene values and --set overrides are in place before OnCreated; the log hides the keys from
  // here on, whatever line they would turn up in.
  ls::Log::AddSecret(sandboxID);
  ls::Log::AddSecret(liveID);
  ls::Log::AddSecret(id);
}

void WebManager::OnCreated() {
  RegisterSecrets();
}

void WebManager::OnDestroyed() {
  // The listener's callback holds a pointer to this component, so it must not outlive it.
  linkListener_.reset();
}

void WebManager::Initialize() {
  // A repeated call returns here, so it neither replaces the link listener nor loads stored scores
  // over the ones in memory.
  if (initialized) return;
  initialized = true;
  ls::Engine& engine = GetEngine();
  // Keeps the object alive through scene changes, so that an upload running on it can finish after
  // its screen has gone.
  engine.KeepAcrossLoads(&Object());
  if (isSandbox) {
    postScoreUrl = sandboxPostURL;
    id = sandboxID;
    gameID = sandboxGameID;
  } else {
    postScoreUrl = livePostURL;
    id = liveID;
    gameID = liveGameID;
  }
  RegisterSecrets();
  if (HasSavedScore() && engine.store) {
    PrimaryScoreInt = engine.store->GetInt(primaryScoreKey, 0);
    SecondaryScoreFloat = engine.store->GetFloat(secondaryScoreKey, 0.0f);
  } else {
    PrimaryScoreInt = 0;
    SecondaryScoreFloat = 0;
  }
  if (auto* links = engine.GetSystem<ls::LinksSystem>()) {
    // Registered after the scores are loaded, because OnDynamicLink reads them and decides by
    // them.
    linkListener_ = std::make_unique<ls::LaunchLinkListener>(
        [this](const ls::LaunchUri& link) { OnDynamicLink(link); });
    linkListener_->Register(links->links);
  } else {
    ls::Log::Warning("WebManager: no launch-link service; launch links will not reach the game");
  }
}

// savedScore is the store key of a flag, not a score. With no store or no such key, the answer is
// false.
bool WebManager::HasSavedScore() const {
  const ls::KeyValueStore* store = GetEngine().store;
  return store && store->GetInt(savedScore, 0) == 1;
}

bool WebManager::ShouldUploadScores() const {
  const ls::KeyValueStore* store = GetEngine().store;
  return store && store->GetInt(shouldUploadScore, 0) == 1;
}

void WebManager::PersistScores() {
  ls::KeyValueStore* store = GetEngine().store;
  if (!store) return;
  // The values are written before the flags that announce them to HasSavedScore and
  // ShouldUploadScores.
  store->SetInt(primaryScoreKey, PrimaryScoreInt);
  store->SetFloat(secondaryScoreKey, SecondaryScoreFloat);
  store->SetInt(savedScore, 1);
  store->SetInt(shouldUploadScore, 1);
}

// Clears the stored copy only; Upload zeroes the members in memory itself.
void WebManager::ResetScores() {
  ls::KeyValueStore* store = GetEngine().store;
  if (!store) return;
  store->SetInt(primaryScoreKey, 0);
  store->SetFloat(secondaryScoreKey, 0.0f);
  store->SetInt(savedScore, 0);
  store->SetInt(shouldUploadScore, 0);
}

void WebManager::StartPostRequest() {
  // Clearing this lets the next launch link with a player name go through the score check in
  // OnDynamicLink again.
  challenge = false;
  StartRoutine(Upload(), "Upload");
}

void WebManager::StartPostRequest(const std::string& _primaryScore,
                                  const std::string& _secondaryScore) {
  PrimaryScore = _primaryScore;
  SecondaryScore = _secondaryScore;
  StartPostRequest();
}

std::string WebManager::FormatSecondaryScore(float value) {
  if (!std::isfinite(value)) return "0.00";
  const double v = value;
  // Keeps large values away from the integer path below: under 1e15 the hundredths stay under
  // 1e17, which fits a long long. The largest float has 39 digits before the point, so 64
  // characters are enough here.
  if (std::fabs(v) >= 1e15) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
    return ec == std::errc() ? std::string(buffer, end) : "0.00";
  }
  // Hundredths rounded half away from zero on the float's exact value (0.125 gives 0.13).
  const long long hundredths = std::llround(std::fabs(v) * 100.0);
  // The sign depends on the rounded value, so -0.004 gives "0.00" and not "-0.00".
  std::string text = hundredths != 0 && v < 0 ? "-" : "";
  text += std::to_string(hundredths / 100);
  text += '.';
  const long long cents = hundredths % 100;
  // Writes both digits separately to keep a leading zero: 705 hundredths give "7", then '0' and
  // '5', so "7.05".
  text += static_cast<char>('0' + cents / 10);
  text += static_cast<char>('0' + cents % 10);
  return text;
}

// The numbers are sent as JSON strings too: a score of 120 goes out as "120", quotes included.
std::string WebManager::BuildBody() const {
  return "{\"game_id\":" + ls::JsonQuote(std::to_string(gameID)) +
         ",\"username\":" + ls::JsonQuote(PlayerID) + ",\"score\":" + ls::JsonQuote(PrimaryScore) +
         ",\"secondaryScore\":" + ls::JsonQuote(SecondaryScore) + "}";
}

ls::Routine WebManager::Upload() {
  // Both texts are rebuilt from the numeric members on each upload, so those members decide what
  // is sent.
  PrimaryScore = std::to_string(PrimaryScoreInt);
  SecondaryScore = FormatSecondaryScore(SecondaryScoreFloat);
  const std::string body = BuildBody();
  ls::Log::Info("JSON: " + body);

  ls::Engine& engine = GetEngine();
  auto* http = engine.GetSystem<ls::HttpSystem>();
  // These starting values describe a failed connection, so the two branches below that send
  // nothing end in the ordinary failure path, with an empty text for the event.
  ls::HttpResult result = ls::HttpResult::ConnectionError;
  long code = 0;
  std::string response;
  if (postScoreUrl.empty()) {
    // An instance made without scene settings has nowhere to send to: a connection error, and no
    // request at all rather than one that curl refuses.
    ls::Log::Warning("WebManager: no submit URL is set; the score was not sent");
  } else if (!http) {
    ls::Log::Warning("WebManager: no HTTP client in this engine; the score was not sent");
  } else {
    auto request =
        http->client.Send({.method = "POST",
                           .url = postScoreUrl,
                           .body = body,
                           .headers = {{"Content-Type", "application/json"}, {"X-Api-Key", id}}});
    // Pauses the routine until the request is finished; the result, code and text read next depend
    // on that.
    co_await request;
    result = request->result();
    code = request->responseCode();
    response = request->responseText();
  }

  auto* analyticsSystem = engine.GetSystem<ls::AnalyticsSystem>();
  if (result == ls::HttpResult::Success) {
    ls::Log::Info(ForLog(response));
    // Memory and store are both cleared before the event is raised, so listeners already find
    // zeros and the same score is not sent again.
    PrimaryScoreInt = 0;
    SecondaryScoreFloat = 0;
    ResetScores();
    RaiseEvent(ScorePostSuccessResponse, response);
  } else {
    ls::Log::Info(ForLog(response));
    // After a 500 the scores stay in memory and in the store, ready for a retry. In the other
    // branch only the stored copy remains, and the members are zeroed after the event has been
    // raised.
    if (code == 500) {
      if (analyticsSystem)
        analyticsSystem->analytics.ErrorEvent(ls::AnalyticsSeverity::Error, kFailureText);
      RaiseEvent(ScorePostFailResponse, kFailureText);
    } else {
      if (analyticsSystem)
        analyticsSystem->analytics.ErrorEvent(ls::AnalyticsSeverity::Error, ForLog(response));
      RaiseEvent(ScorePostFailResponse, response);
      PrimaryScoreInt = 0;
      SecondaryScoreFloat = 0;
    }
  }
}

void WebManager::RaiseEvent(const ls::AssetRef<ls::EventKind>& event,
                            const std::string& text) {
  // An event that was never set is passed over silently, while a missing event system is logged.
  if (!event.IsSet()) return;
  auto* events = GetEngine().GetSystem<ls::EventsSystem>();
  if (!events) {
    ls::Log::Warning("WebManager: no string events in this engine; \"" + event.name +
                     "\" not raised");
    return;
  }
  // The screen shows parts of the text (and the dump its fields): a server that quotes the key
  // it refused must not put it there.
  events->Get(event).Raise(ls::Log::Redact(text));
}

void WebManager::OnDynamicLink(const ls::LaunchUri& link) {
  ls::Log::Info("Received dynamic link " + link.url);
  const QueryParameters parameters = UriHelper::DecodeQueryParameters(link.query);
  for (const auto& [name, value] : parameters.entries)
    ls::Log::Info("key: " + name + " Value: " + value);
  const std::string* name = parameters.Find("vorthamelname");
  // A link without this parameter is logged and changes nothing else.
  if (!name) return;
  PlayerID = *name;
  // After one named link has been handled, further ones only update PlayerID until
  // StartPostRequest resets the flag.
  if (challenge) return;
  if (PrimaryScoreInt > 0 || SecondaryScoreFloat > 0) {
    ls::KeyValueStore* store = GetEngine().store;
    // A score in memory gives way to the stored one. With 80 in memory and 120 saved, it becomes
    // 120 and is marked for upload; with nothing saved, it becomes 0. Either way the first scene
    // is loaded again.
    if (HasSavedScore() && store) {
      PrimaryScoreInt = store->GetInt(primaryScoreKey, 0);
      SecondaryScoreFloat = store->GetFloat(secondaryScoreKey, 0.0f);
      store->SetInt(shouldUploadScore, 1);
    } else {
      PrimaryScoreInt = 0;
      SecondaryScoreFloat = 0;
    }
    justLoaded = true;
    GetEngine().RequestSceneLoad(firstSceneName);
  }
  // Also set when there was no score to deal with, so a score earned later is not discarded by a
  // second link before the next upload starts.
  challenge = true;
}

}  // namespace lockshot
