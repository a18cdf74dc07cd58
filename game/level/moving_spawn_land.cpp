#include "game/level/moving_spawn_land.h"

namespace lockshot {

void MovingSpawnLand::Reflect(ls::TypeBuilder<MovingSpawnLand>& t) {
  t.Field("Speed", &MovingSpawnLand::Speed);
  t.Field("Direction", &MovingSpawnLand::Direction);
  t.Field("_movement", &MovingSpawnLand::_movement);
  t.Field("initialTransform", &MovingSpawnLand::initialTransform);
  t.Field("returnTransform", &MovingSpawnLand::returnTransform);
}

void MovingSpawnLand::OnFrame() {
  Move();
  // Only x is tested, which fits travel towards smaller x as with the default direction.
  if (Object().Position().x <= returnTransform.x) Object().SetPosition(initialTransform);
}

void MovingSpawnLand::Move() {
  _movement = Direction * Speed * GetEngine().time.deltaTime;
  Object().Translate(_movement);
}

}  // namespace lockshot
