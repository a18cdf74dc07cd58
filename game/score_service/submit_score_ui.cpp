/*
 * Runs the score screen on events: Initialize subscribes to the success and failure events and
 * starts the upload, and the answer arrives later as text in one of the two callbacks. Both
 * callbacks hide the buttons first, parse the text as JSON and then set the same two lines. The
 * listeners are owned by _eventHandlers until the screen is destroyed. The codec at the top lets
 * that runtime list take part in scene reading and dumping.
 */
#include "game/score_service/submit_score_ui.h"

#include "game/score_service/web_manager.h"
#include "platform/events/events_system.h"
#include "platform/json/json_reader.h"

namespace ls {

void FieldCodec<lockshot::EventHandlerList>::Read(const Json& v, lockshot::EventHandlerList& out,
                                                  ReadContext&) {
  // Null and [] both read as an empty list. What Write gives for a live listener, such as
  // ["event:x"], is rejected here, so such a dump cannot be loaded back unchanged.
  if (!v.is_null() && !(v.is_array() && v.empty()))
    throw DataError(
        "the listener registrations are made while the game runs; only [] can be set, "
        "got " +
        Describe(v));
  out.entries.clear();
}

Json FieldCodec<lockshot::EventHandlerList>::Write(const lockshot::EventHandlerList& v,
                                                   const WriteContext&) {
  Json names = Json::array();
  for (const auto& entry : v.entries)
    if (entry.listener && entry.listener->IsRegistered()) names.push_back("event:" + entry.event);
  return names;
}

}  // namespace ls

namespace lockshot {

namespace {

// A reference that yields no object is skipped, so a scene may leave out a button or a text.
void ShowObject(const ls::ObjectRef& object, bool shown) {
  if (ls::SceneObject* o = object.Get()) o->SetActive(shown);
}

void ShowText(const ls::ComponentRef<ls::TextElement>& text, bool shown) {
  if (ls::TextElement* t = text.Get()) t->Object().SetActive(shown);
}

void SetText(const ls::ComponentRef<ls::TextElement>& text, const std::string& value) {
  if (ls::TextElement* t = text.Get()) t->text = value;
}

}  // namespace

void SubmitScoreUI::Reflect(ls::TypeBuilder<SubmitScoreUI>& t) {
  t.Field("ScorePostSuccessResponse", &SubmitScoreUI::ScorePostSuccessResponse);
  t.Field("ScorePostFailResponse", &SubmitScoreUI::ScorePostFailResponse);
  t.Field("finalScoreMessage", &SubmitScoreUI::finalScoreMessage);
  t.Field("firstLineMessage", &SubmitScoreUI::firstLineMessage);
  t.Field("secondLineMessage", &SubmitScoreUI::secondLineMessage);
  t.Field("retryButton", &SubmitScoreUI::retryButton);
  t.Field("doneButton", &SubmitScoreUI::doneButton);
  t.Field("_eventHandlers", &SubmitScoreUI::_eventHandlers);
  t.Method("RetryScore", &SubmitScoreUI::RetryScore);
}

void SubmitScoreUI::OnDestroyed() {
  // Each listener's callback holds a pointer to this screen, so it must be unregistered before the
  // screen is gone, or a later event would call into a dead object.
  for (auto& entry : _eventHandlers.entries)
    if (entry.listener) entry.listener->Unregister();
}

void SubmitScoreUI::Listen(const ls::AssetRef<ls::EventKind>& event,
                           void (SubmitScoreUI::*callback)(const std::string&)) {
  auto* events = GetEngine().GetSystem<ls::EventsSystem>();
  if (!event.IsSet() || !events) {
    ls::Log::Warning("SubmitScoreUI: no event to listen to for the upload's answer");
    return;
  }
  auto listener = std::make_unique<ls::StringEventListener>(
      [this, callback](const std::string& text) { (this->*callback)(text); });
  // Taken before the move below empties the unique_ptr. The listener itself stays at this address
  // even when the vector grows.
  ls::StringEventListener* raw = listener.get();
  _eventHandlers.entries.push_back({event.name, std::move(listener)});
  // Registered after it is in the list: a replayed text may already lead to a call.
  raw->Register(events->Get(event), /*replay=*/true);
}

void SubmitScoreUI::Initialize(const std::string& finalScore) {
  SetText(finalScoreMessage, "Total Score: " + finalScore);
  Listen(ScorePostSuccessResponse, &SubmitScoreUI::ScorePostSuccessResponseCallback);
  Listen(ScorePostFailResponse, &SubmitScoreUI::ScorePostFailResponseCallback);
  // Set after the Listen calls: a replayed earlier answer may already have run a callback, and
  // these lines put the waiting state back over it.
  SetText(firstLineMessage, "Submitting Score...");
  ShowObject(retryButton, false);
  ShowObject(doneButton, false);
  ShowText(secondLineMessage, false);
  // Comes last so that both listeners are in place before an answer can be raised.
  StartUpload();
}

void SubmitScoreUI::StartUpload() {
  // The routine runs on the service's object, so it goes on when this screen's scene goes.
  WebManager::Instance(GetEngine())->StartPostRequest();
}

void SubmitScoreUI::ScorePostSuccessResponseCallback(const std::string& item) {
  ShowObject(retryButton, false);
  ShowObject(doneButton, false);
  const ls::JsonValue answer = ls::JsonReader::Parse(item);
  SetText(firstLineMessage, answer.Text("description"));
  ShowText(firstLineMessage, true);
  // Three cases, each ending with the done button shown: true shows the high score line, false
  // empties and hides it, and a missing or null highScore hides it with its text unchanged.
  if (answer.Has("highScore") && !answer.IsNull("highScore")) {
    if (answer.Bool("highScore")) {
      SetText(secondLineMessage, "New High Score!");
      ShowText(secondLineMessage, true);
      ShowObject(doneButton, true);
      return;
    }
    SetText(secondLineMessage, "");
  }
  ShowText(secondLineMessage, false);
  ShowObject(doneButton, true);
}

void SubmitScoreUI::ScorePostFailResponseCallback(const std::string& item) {
  ShowObject(retryButton, false);
  ShowObject(doneButton, false);
  const ls::JsonValue answer = ls::JsonReader::Parse(item);
  if (!answer.IsObject() || (!answer.Has("description") && !answer.Has("error"))) {
    // Nothing from the server to show (an empty text after a failed connection, an HTML error
    // page). No retry: this failure has already zeroed the scores in memory, so a retry would
    // send zeros; the stored score goes out again at the next start.
    SetText(firstLineMessage, "Score not submitted");
    SetText(secondLineMessage, "Can't connect");
    ShowText(firstLineMessage, true);
    ShowText(secondLineMessage, true);
    return;
  }
  const ls::JsonValue error = answer.Member("error");
  SetText(firstLineMessage, answer.Text("description"));
  SetText(secondLineMessage, error.Text("errorDescription"));
  ShowText(firstLineMessage, true);
  ShowText(secondLineMessage, true);
  // Retry is offered for this one code. WebManager keeps its scores in memory when the server
  // answers 500, so there is still something to send again.
  ShowObject(retryButton, error.Text("errorCode") == "E500");
}

// Does not go through Initialize again, since the listeners are still registered and a second pair
// would handle each answer twice. Hiding the button first keeps one failure from starting several
// uploads.
void SubmitScoreUI::RetryScore() {
  ShowObject(retryButton, false);
  StartUpload();
}

}  // namespace lockshot
