#include "platform/core/lifetime.h"

namespace ls {

void Lifetime::Reflect(TypeBuilder<Lifetime>& t) {
  t.Field("seconds", &Lifetime::seconds);
}

void Lifetime::OnFrame() {
  if (expired_) return;
  elapsed_ += GetEngine().time.deltaTime;
  // Frame times add up in floats: sixty frames of 1/60 s must count as one second, not a hair
  // under it.
  if (elapsed_ + 1e-6 < seconds) return;
  expired_ = true;
  GetEngine().Destroy(&Object());
}

}  // namespace ls
