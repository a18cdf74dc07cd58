#include "platform/core/component.h"

#include "platform/core/engine.h"

namespace ls {

Component::Component() : life_(std::make_shared<const int>(0)) {}
Component::~Component() = default;

size_t Component::NextKindSlot() {
  static size_t next = 0;
  return next++;
}

bool Component::IsKind(size_t slot, bool (*test)(const Component*)) const {
  std::vector<int8_t>& known = type_->kinds;
  if (slot >= known.size()) known.resize(slot + 1, -1);
  if (known[slot] < 0) known[slot] = test(this) ? 1 : 0;
  return known[slot] == 1;
}

Engine& Component::GetEngine() const { return object_->GetEngine(); }
const std::string& Component::TypeName() const { return type_->name; }

bool Component::IsActiveAndEnabled() const {
  return enabled_ && !destroyed_ && object_->ActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (destroyed_ || object_->staged_ || !object_->ActiveInHierarchy()) return;
  if (enabled) {
    if (!created_) {
      created_ = true;
      OnCreated();
    }
    if (enabled_ && !live_) {
      live_ = true;
      GetEngine().AwaitFirstFrame(*this);
      OnEnabled();
    }
  } else if (live_) {
    live_ = false;
    OnDisabled();
  }
}

RoutineHandle Component::StartRoutine(Routine routine, std::string name) {
  // An inactive object runs no routines; starting one there does nothing.
  if (destroyed_ || !object_->ActiveInHierarchy()) return {};
  return GetEngine().Routines().Start(std::move(routine), this, std::move(name));
}

void Component::StopRoutine(const std::string& name) { GetEngine().Routines().Stop(this, name); }
void Component::StopRoutine(RoutineHandle handle) { GetEngine().Routines().Stop(handle); }
void Component::StopAllRoutines() { GetEngine().Routines().StopAll(this); }
bool Component::IsRoutineRunning(const std::string& name) const {
  return GetEngine().Routines().IsRunning(this, name);
}

void ComponentRefBase::SetComponent(Component* component) {
  ptr_ = component;
  life_ = component ? std::weak_ptr<const int>(component->Life()) : std::weak_ptr<const int>();
}

ObjectRef::ObjectRef(SceneObject* object) : ptr_(object) {
  if (object) life_ = object->Life();
}

}  // namespace ls
