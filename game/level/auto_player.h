#pragma once
// The self-playing player (--autoplay): stands where a person's finger would be. Before every
// frame it reads the scene as a player sees it (the main camera, the objects on the lockable
// layer, the level controller's public flags, the HUD's buttons) and answers with touches through
// the engine's input layer, so the game cannot tell it from a finger. It waits out prompts, taps
// the bar's door, locks what it sees during aiming (taps in tap mode, drags in drag mode), and on
// the level's end presses NEXT after a success and RETRY after a failure. Its hesitations draw on a
// random stream of its own, seeded from the run's seed: a draw of the game's stream would make the
// level spawn otherwise than in a replay of the recorded touches, which has no player to draw.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace lockshot {

class GameManager;
class NPC;

class AutoPlayer {
 public:
  struct Settings {
    std::string shotsDir;  // a screenshot of every phase of every level goes here; none when empty
    std::string dumpsDir;  // the state dump at every level's end goes here; none when empty
    int levels = 0;        // levels to play before the run ends; 0 for no end
    int locks = -1;        // locks made in a level at most; -1 for no limit
    uint64_t seed = 0;     // of its own random stream
  };
  struct Hooks {
    std::function<void(const std::string& path)> screenshot;
    std::function<void()> quit;
    std::function<void(const std::string& path)> dump;
  };

  AutoPlayer(ls::Engine& engine, Settings settings, Hooks hooks);
  ~AutoPlayer();
  AutoPlayer(const AutoPlayer&) = delete;
  AutoPlayer& operator=(const AutoPlayer&) = delete;

  // Called in the input phase of every frame.
  void BeforeFrame();

  // Seconds of real time the player lets an overlay or a prompt show before it acts on it.
  static constexpr double kPromptShotSeconds = 1.0;
  static constexpr double kShotsShotSeconds = 1.2;
  static constexpr double kEndShotSeconds = 2.0;
  static constexpr double kEndPressSeconds = 2.6;
  static constexpr double kNoButtonSeconds = 3;
  // Drag mode: the part of the remaining gap the finger covers each frame, its longest step in
  // pixels, and how close to the screen centre a part must rest, for how many frames, before the
  // finger lifts.
  static constexpr float kDragGain = 0.25f;
  static constexpr float kDragMaxStep = 40;
  static constexpr float kRestPixels = 6;
  static constexpr int kRestFrames = 3;
  static constexpr double kGiveUpSeconds = 2.5;
  // Parts of one target tried before it is left for later: a target whose every part lies behind
  // another lockable thing (a trap's victim under its load) must not eat the whole countdown.
  static constexpr size_t kPartsTried = 2;

 private:
  enum class Phase { None, Prompt, Aiming, Shots, End };

  void OnNewScene();
  void Phases(GameManager& gm);
  void Aim(GameManager& gm);
  void AimByTap(GameManager& gm, NPC& npc);
  void AimByDrag(GameManager& gm, NPC& npc);
  void Release();
  void Skip(NPC& npc);
  void PressEndButton(GameManager& gm, bool success);
  void Shot(const std::string& phase);
  // The next target the level still needs locked, nearest to the screen centre first; null when
  // none is left.
  NPC* NextTarget(GameManager& gm) const;
  std::vector<ls::SceneObject*> LockableParts(NPC& npc) const;
  bool Locked(NPC& npc) const;
  double Now() const;

  ls::Engine& engine_;
  Settings settings_;
  Hooks hooks_;
  ls::Random random_;

  int listener_ = 0;
  bool sceneLoaded_ = false;
  std::string scene_;
  int levelIndex_ = 0;  // levels begun in this run, from 1
  Phase phase_ = Phase::None;
  double phaseSince_ = 0;
  bool phaseShotTaken_ = false;
  bool pressed_ = false;
  bool levelEnded_ = false;
  bool kickTapped_ = false;
  bool levelCounted_ = false;

  // The finger: down or not, where it is, and the frame it lifts in a tap.
  bool fingerDown_ = false;
  bool tapping_ = false;
  ls::Vec2 finger_{0};
  // The current aim: the target, which of its parts, how long it has rested on the centre.
  ls::ComponentRef<NPC> target_;
  std::vector<ls::ComponentRef<NPC>> skipped_;  // unreachable for now
  double skippedUntil_ = 0;
  size_t part_ = 0;
  int restFrames_ = 0;
  double aimSince_ = 0;
  double nextActionAt_ = 0;  // a hesitation between two locks
  int locksSeen_ = 0;
  int aimingShotAt_ = -1;  // the frame that shows the newest marker
};

}  // namespace lockshot
