#pragma once
// The score submission screen at the end of a competition run: shows the run's total, starts the
// upload and then shows the server's answer, with a done button after a success and a retry
// button after an internal server error.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/events/string_event.h"
#include "platform/ui/ui.h"

namespace lockshot {

// The screen's listener registrations. Scene files cannot set them (only an empty list reads);
// the dump shows the name of the event behind each one.
struct EventHandlerList {
  struct Entry {
    std::string event;
    std::unique_ptr<ls::StringEventListener> listener;
  };
  std::vector<Entry> entries;
};

class SubmitScoreUI : public ls::Component {
 public:
  ls::AssetRef<ls::EventKind> ScorePostSuccessResponse;
  ls::AssetRef<ls::EventKind> ScorePostFailResponse;
  ls::ComponentRef<ls::TextElement> finalScoreMessage;
  ls::ComponentRef<ls::TextElement> firstLineMessage;
  ls::ComponentRef<ls::TextElement> secondLineMessage;
  ls::ObjectRef retryButton;
  ls::ObjectRef doneButton;
  EventHandlerList _eventHandlers;

  static void Reflect(ls::TypeBuilder<SubmitScoreUI>& t);
  void OnDestroyed() override;

  void Initialize(const std::string& finalScore);
  void ScorePostSuccessResponseCallback(const std::string& item);
  void ScorePostFailResponseCallback(const std::string& item);
  void RetryScore();

 private:
  void Listen(const ls::AssetRef<ls::EventKind>& event,
              void (SubmitScoreUI::*callback)(const std::string&));
  void StartUpload();
};

}  // namespace lockshot

namespace ls {
template <>
struct FieldCodec<lockshot::EventHandlerList> {
  static void Read(const Json& v, lockshot::EventHandlerList& out, ReadContext& ctx);
  static Json Write(const lockshot::EventHandlerList& v, const WriteContext& ctx);
};
}  // namespace ls
