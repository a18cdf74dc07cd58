#pragma once
// The competition score service: the run's score, kept in the key-value store so it survives a
// restart, the launch-link entry that starts a competition run, and the upload of the score to
// the competition platform's score server. One instance for the whole application (see
// SceneSingleton); the start-up makes it survive every scene load.
//
//   WebManager* web = WebManager::Instance(engine);
//   web->Initialize();
//   web->PrimaryScoreInt += 100;
//   if (web->challenge) web->PersistScores();
#include <cstdint>
#include <memory>
#include <string>

#include "game/score_service/scene_singleton.h"
#include "platform/core/engine.h"
#include "platform/events/string_event.h"

namespace ls {
class LaunchLinkListener;
struct LaunchUri;
}  // namespace ls

namespace lockshot {

class WebManager : public SceneSingleton<WebManager> {
 public:
  WebManager();
  ~WebManager() override;

  bool initialized = false;
  ls::AssetRef<ls::EventKind> ScorePostSuccessResponse;
  ls::AssetRef<ls::EventKind> ScorePostFailResponse;
  std::string PlayerID;
  std::string PrimaryScore;
  std::string SecondaryScore;
  int32_t PrimaryScoreInt = 0;
  float SecondaryScoreFloat = 0;
  std::string sandboxPostURL;
  std::string sandboxID;
  int32_t sandboxGameID = 0;
  std::string livePostURL;
  std::string liveID;
  int32_t liveGameID = 0;
  bool isSandbox = false;
  std::string postScoreUrl = kSandboxBaseUrl + std::string(kSubmitPath);
  std::string id;
  int32_t gameID = 0;
  std::string firstSceneName;
  bool challenge = false;
  std::string savedScore = "e31yd";
  std::string primaryScoreKey = "grwh33";
  std::string secondaryScoreKey = "3543d232ee23";
  std::string shouldUploadScore = "nfsbrnsi";
  bool justLoaded = false;

  // The reference score server of tools/score_server run locally on its usual port; a
  // deployment's sandbox and live URLs are settings (see README.md beside this file).
  static constexpr const char* kSandboxBaseUrl = "https://127.0.0.1:8443";
  static constexpr const char* kSubmitPath = "/papi/v1/submit_result";
  // Raised for a 500 answer instead of the server's body; the submission screen reads its
  // "E500" as "offer a retry".
  static constexpr const char* kFailureText =
      "{\"status\": \"failed\",\"description\":\"Score not submitted\",\"error\":{\"errorCode\": "
      "\"E500\",\"errorDescription\": \"Can't connect\"}}";

  static void Reflect(ls::TypeBuilder<WebManager>& t);
  void OnCreated() override;
  void OnDestroyed() override;

  void Initialize();
  bool HasSavedScore() const;
  bool ShouldUploadScores() const;
  void PersistScores();
  void ResetScores();

  void StartPostRequest();
  void StartPostRequest(const std::string& _primaryScore, const std::string& _secondaryScore);
  ls::Routine Upload();

  // The launch-link listener: names the player and starts a competition run.
  void OnDynamicLink(const ls::LaunchUri& link);

  // The "0.00" text of a secondary score: two decimals, rounded half away from zero, and always
  // "." as the separator whatever the process locale says.
  static std::string FormatSecondaryScore(float value);
  // The upload's body from the current fields: exactly four string members, no white space.
  std::string BuildBody() const;

 private:
  void RaiseEvent(const ls::AssetRef<ls::EventKind>& event, const std::string& text);
  void RegisterSecrets() const;
  std::unique_ptr<ls::LaunchLinkListener> linkListener_;
};

}  // namespace lockshot
