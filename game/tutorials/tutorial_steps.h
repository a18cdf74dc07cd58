#pragma once
// What the tutorials and scripted openings have in common: the seen-keys in the store, showing
// prompts, blinking the enemies, the twice-scaled countdown and the centre ray that asks whether
// the player looks at an enemy's spine. The tutorials drive the level only through public
// switches, so these are small and stateless.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/render.h"

namespace lockshot {

class ColorLerp;
class NPC;

namespace tutorial {

using ProfileRef = ls::AssetRef<ls::ProfileKind>;
using Npcs = std::vector<ls::ComponentRef<NPC>>;

// The stored value of a seen-key, 0 when absent or when there is no store.
int32_t ReadSeen(const ls::Engine& engine, std::string_view key);
// Stores 1 under the key unless `stored` says this caller already has. A first visit asks for it
// every frame; the store is asked once, and written only when it does not hold 1 already, so a
// frame costs neither a query nor a disk write.
void MarkSeen(ls::Engine& engine, std::string_view key, bool& stored);

// Activates the prompt at `index` and deactivates the others (an index past the end hides all).
void ShowOnly(std::span<const ls::ObjectRef> prompts, int32_t index);
void ShowAll(std::span<const ls::ObjectRef> prompts, bool visible);

// Where a target's ColorLerp sits: the first level and the scripted intro look up the hierarchy
// from the NPC's object, the feature tutorials use the NPC's own object only.
enum class LerpAt { Own, OwnOrAncestor };
ColorLerp* LerpOf(ls::SceneObject& object, LerpAt at);
void Blink(const Npcs& npcs, LerpAt at);
void StopBlink(const Npcs& npcs, LerpAt at);

// Counts `wait` down by the frame's game time multiplied once more by the time scale (at 0.4 it
// runs at 0.16 of real time, at 0 it stands). True once it is 0 or less.
bool CountDown(const ls::Engine& engine, float& wait);

// The collider's object that the main camera's forward ray meets first, on the layers ray casts
// hit by default and without a length limit; null when it meets nothing or there is no camera.
ls::SceneObject* CentreHit(ls::Engine& engine);
// The object named "Spine" that the screen centre rests on, or null.
ls::SceneObject* CentreSpine(ls::Engine& engine);

// Puts `profile` on the main camera's post-processing volume, when both are there.
void SetMainProfile(ls::Engine& engine, const ProfileRef& profile);

// The first component T on the object or below it, inactive parts included (prompts are often
// hidden when their texts are set).
template <class T>
T* FirstOnOrBelow(ls::SceneObject* object) {
  return object ? object->FindInDescendants<T>(/*includeInactive=*/true) : nullptr;
}

}  // namespace tutorial
}  // namespace lockshot
