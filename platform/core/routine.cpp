/*
 * Drives coroutines as timed routines. Start puts a coroutine in a slot and runs it to its first
 * wait; each co_await goes through await_transform, which notes in that slot what is awaited, and
 * Tick resumes the slots whose wait is over. The slot is shared by promise and scheduler, so the
 * two must be linked before the first Resume. Ending and stopping both go through Finish, and
 * finished slots stay listed until Compact removes them.
 */
#include "platform/core/routine.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

namespace ls {

void Routine::promise_type::unhandled_exception() {
  // Game code reports no errors by exceptions; one escaping a routine is a programming mistake.
  std::fputs("a timed routine threw an exception\n", stderr);
  std::terminate();
}

namespace {
// The frame stamp makes Ready refuse this wait in the frame it began. The operation fields of an
// earlier wait are cleared here, so callers that wait on an operation must set theirs after this
// call.
Routine::WaitAwaiter Wait(RoutineSlot* slot, WaitKind kind, double until) {
  assert(slot && "a routine awaited before it was started");
  slot->wait = kind;
  slot->until = until;
  slot->frame = slot->scheduler->Clock().frame;
  slot->operation = nullptr;
  slot->keepOperation.reset();
  return {slot};
}

// A wait computed from a bad number (0 / 0) would never compare as over and hold its routine
// for good; it lasts no time instead, as a negative one does.
double WaitLength(float seconds) {
  return std::isnan(seconds) ? 0.0 : static_cast<double>(seconds);
}
}  // namespace

Routine::WaitAwaiter Routine::promise_type::await_transform(WaitSeconds wait) {
  return Wait(slot, WaitKind::Seconds,
              slot->scheduler->Clock().scaledTime + WaitLength(wait.seconds));
}

Routine::WaitAwaiter Routine::promise_type::await_transform(WaitRealSeconds wait) {
  return Wait(slot, WaitKind::RealSeconds,
              slot->scheduler->Clock().realTime + WaitLength(wait.seconds));
}

Routine::WaitAwaiter Routine::promise_type::await_transform(NextFrame) {
  return Wait(slot, WaitKind::Frame, 0);
}

// The slot keeps a bare pointer here, so the operation has to outlive the wait; the shared_ptr
// overload holds a reference instead.
Routine::WaitAwaiter Routine::promise_type::await_transform(const AsyncOperation& operation) {
  WaitAwaiter a = Wait(slot, WaitKind::Operation, 0);
  slot->operation = &operation;
  return a;
}

Routine::WaitAwaiter Routine::promise_type::await_transform(
    std::shared_ptr<AsyncOperation> operation) {
  WaitAwaiter a = Wait(slot, WaitKind::Operation, 0);
  slot->operation = operation.get();
  slot->keepOperation = std::move(operation);
  return a;
}

// StartChild runs the child up to its first wait before returning. An id of 0 means nothing is
// left to wait for, and the parent goes on without suspending.
Routine::ChildAwaiter Routine::promise_type::await_transform(Routine child) {
  uint64_t id = slot->scheduler->StartChild(std::move(child), *slot);
  if (id != 0) {
    slot->wait = WaitKind::Child;
    slot->child = id;
    slot->frame = slot->scheduler->Clock().frame;
  }
  return {slot, id};
}

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = other.handle_;
    other.handle_ = {};
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

RoutineScheduler::~RoutineScheduler() {
  for (auto& slot : slots_)
    if (slot->handle) slot->handle.destroy();
}

RoutineHandle RoutineScheduler::Start(Routine routine, Component* owner, std::string name) {
  if (!routine.IsValid()) return {};
  auto slot = std::make_unique<RoutineSlot>();
  slot->id = nextId_++;
  slot->handle = routine.Release();
  slot->handle.promise().slot = slot.get();
  slot->owner = owner;
  slot->name = std::move(name);
  slot->scheduler = this;
  RoutineSlot* raw = slot.get();
  slots_.push_back(std::move(slot));
  // Counted before Resume, because a routine that never waits finishes inside that call and Finish
  // takes the count back.
  ++unfinished_[owner];
  Resume(*raw);
  return {raw->id};
}

// The child inherits the parent's owner, so StopAll ends both, but it gets an empty name.
uint64_t RoutineScheduler::StartChild(Routine child, RoutineSlot& parent) {
  RoutineHandle h = Start(std::move(child), parent.owner, {});
  RoutineSlot* slot = Find(h.id);
  return slot && !slot->finished ? h.id : 0;
}

RoutineSlot* RoutineScheduler::Find(uint64_t id) {
  return const_cast<RoutineSlot*>(std::as_const(*this).Find(id));
}

// Binary search works because ids only grow, new slots are appended and Compact keeps their order.
// Ids start at 1, so 0 finds nothing.
const RoutineSlot* RoutineScheduler::Find(uint64_t id) const {
  auto it =
      std::lower_bound(slots_.begin(), slots_.end(), id,
                       [](const std::unique_ptr<RoutineSlot>& s, uint64_t v) { return s->id < v; });
  return it != slots_.end() && (*it)->id == id ? it->get() : nullptr;
}

void RoutineScheduler::Resume(RoutineSlot& slot) {
  slot.wait = WaitKind::None;
  slot.running = true;
  ++depth_;
  slot.handle.resume();
  --depth_;
  slot.running = false;
  // The slot may have been stopped while it ran; only now can its frame go.
  if (slot.finished || slot.handle.done()) Finish(slot);
}

// Can run twice for one slot: a routine stopped while running is marked here but keeps its frame
// until it next suspends, when Resume calls again to destroy it. The finished flag keeps the
// owner's count from dropping twice.
void RoutineScheduler::Finish(RoutineSlot& slot) {
  if (!slot.finished) {
    auto it = unfinished_.find(slot.owner);
    if (it != unfinished_.end() && --it->second == 0) unfinished_.erase(it);
  }
  slot.finished = true;
  if (slot.handle && !slot.running) {
    slot.handle.destroy();
    slot.handle = {};
  }
  slot.keepOperation.reset();
  slot.operation = nullptr;
}

bool RoutineScheduler::Ready(const RoutineSlot& slot) const {
  // A wait begun in frame 10 is first considered in frame 11, even one of zero length.
  if (slot.finished || slot.running || slot.frame >= clock_.frame) return false;
  switch (slot.wait) {
    case WaitKind::None:
    case WaitKind::Frame: return true;
    case WaitKind::Seconds: return clock_.scaledTime >= slot.until;
    case WaitKind::RealSeconds: return clock_.realTime >= slot.until;
    case WaitKind::Operation: return slot.operation == nullptr || slot.operation->IsDone();
    // A parent has a lower id than its child, so Tick checks it first: when the child runs to its
    // end during one Tick, the parent goes on in the next.
    case WaitKind::Child: {
      const RoutineSlot* child = Find(slot.child);
      return child == nullptr || child->finished;
    }
  }
  return false;
}

void RoutineScheduler::Tick() {
  // Index loop: resumed routines may start new ones, which are appended and wait for later.
  size_t count = slots_.size();
  for (size_t i = 0; i < count; ++i) {
    RoutineSlot& slot = *slots_[i];
    if (Ready(slot)) Resume(slot);
  }
  Compact();
}

void RoutineScheduler::Compact() {
  // A Tick called from inside a routine must not erase slots, since Resume calls further up the
  // stack still use theirs.
  if (depth_ > 0) return;
  // A parent waiting on a child looks the child up, so keep finished children until their
  // parent has seen them: a child is removed once no live slot waits on it.
  std::vector<uint64_t> awaited;
  bool anyFinished = false;
  for (const auto& s : slots_) {
    anyFinished |= s->finished;
    if (!s->finished && s->wait == WaitKind::Child) awaited.push_back(s->child);
  }
  if (!anyFinished) return;
  std::sort(awaited.begin(), awaited.end());
  std::erase_if(slots_, [&awaited](const std::unique_ptr<RoutineSlot>& s) {
    return s->finished && !std::binary_search(awaited.begin(), awaited.end(), s->id);
  });
}

void RoutineScheduler::Stop(RoutineHandle handle) {
  if (RoutineSlot* s = Find(handle.id)) Finish(*s);
}

void RoutineScheduler::Stop(Component* owner, const std::string& name) {
  if (!unfinished_.count(owner)) return;
  for (auto& s : slots_)
    if (!s->finished && s->owner == owner && s->name == name) Finish(*s);
}

void RoutineScheduler::StopAll(Component* owner) {
  if (!unfinished_.count(owner)) return;
  for (auto& s : slots_)
    if (!s->finished && s->owner == owner) Finish(*s);
}

bool RoutineScheduler::IsRunning(const Component* owner, const std::string& name) const {
  if (!unfinished_.count(owner)) return false;
  for (const auto& s : slots_)
    if (!s->finished && s->owner == owner && s->name == name) return true;
  return false;
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
  const RoutineSlot* s = Find(handle.id);
  return s && !s->finished;
}

// nextId_ is not reset, so handles from before cannot match routines started later.
void RoutineScheduler::Clear() {
  for (auto& slot : slots_)
    if (slot->handle) slot->handle.destroy();
  slots_.clear();
  unfinished_.clear();
}

size_t RoutineScheduler::Count() const {
  size_t n = 0;
  for (const auto& s : slots_) n += s->finished ? 0 : 1;
  return n;
}

}  // namespace ls
