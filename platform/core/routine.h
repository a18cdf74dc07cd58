#pragma once
// Timed routines as C++20 coroutines:
//
//   ls::Routine Countdown() {
//     co_await ls::WaitSeconds(1.0f);      // scaled time: frozen while the time scale is 0
//     co_await ls::WaitRealSeconds(0.5f);  // real time
//     co_await ls::NextFrame();
//     co_await request;                    // any ls::AsyncOperation
//     co_await Other();                    // a nested routine, run to its end
//   }
//   StartRoutine(Countdown(), "Countdown");
//
// A routine runs at once up to its first wait. A wait never ends in the frame it began; waits
// are checked in the engine's routine phase, after the per-frame steps.
#include <coroutine>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/async_operation.h"

namespace ls {

class Component;
class RoutineScheduler;
struct RoutineSlot;

struct WaitSeconds {
  float seconds;
  explicit WaitSeconds(float s) : seconds(s) {}
};
struct WaitRealSeconds {
  float seconds;
  explicit WaitRealSeconds(float s) : seconds(s) {}
};
struct NextFrame {};

struct RoutineHandle {
  uint64_t id = 0;
  bool IsSet() const { return id != 0; }
};

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct WaitAwaiter {
    RoutineSlot* slot;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
  };
  struct ChildAwaiter {
    RoutineSlot* slot;
    uint64_t child;  // 0 when the child finished at once
    bool await_ready() const noexcept { return child == 0; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
  };

  struct promise_type {
    RoutineSlot* slot = nullptr;
    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
    WaitAwaiter await_transform(WaitSeconds wait);
    WaitAwaiter await_transform(WaitRealSeconds wait);
    WaitAwaiter await_transform(NextFrame wait);
    WaitAwaiter await_transform(const AsyncOperation& operation);
    WaitAwaiter await_transform(std::shared_ptr<AsyncOperation> operation);
    template <class Op>
    WaitAwaiter await_transform(const std::shared_ptr<Op>& operation) {
      return await_transform(std::static_pointer_cast<AsyncOperation>(operation));
    }
    ChildAwaiter await_transform(Routine child);
  };

  Routine() = default;
  Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
  Routine& operator=(Routine&& other) noexcept;
  ~Routine();
  bool IsValid() const { return static_cast<bool>(handle_); }

 private:
  friend class RoutineScheduler;
  explicit Routine(Handle h) : handle_(h) {}
  Handle Release() {
    Handle h = handle_;
    handle_ = {};
    return h;
  }
  Handle handle_;
};

enum class WaitKind { None, Seconds, RealSeconds, Frame, Operation, Child };

struct RoutineSlot {
  uint64_t id = 0;
  Routine::Handle handle;
  Component* owner = nullptr;
  std::string name;
  RoutineScheduler* scheduler = nullptr;
  WaitKind wait = WaitKind::None;
  double until = 0;
  int64_t frame = 0;  // the frame in which the wait began
  const AsyncOperation* operation = nullptr;
  std::shared_ptr<AsyncOperation> keepOperation;
  uint64_t child = 0;
  bool running = false;
  bool finished = false;
};

struct RoutineClock {
  double scaledTime = 0;
  double realTime = 0;
  int64_t frame = 0;
};

class RoutineScheduler {
 public:
  explicit RoutineScheduler(const RoutineClock& clock) : clock_(clock) {}
  ~RoutineScheduler();

  RoutineHandle Start(Routine routine, Component* owner, std::string name);
  // Resumes every routine whose wait has ended; routines started meanwhile wait for a later frame.
  void Tick();
  void Stop(RoutineHandle handle);
  void Stop(Component* owner, const std::string& name);
  void StopAll(Component* owner);
  bool IsRunning(const Component* owner, const std::string& name) const;
  bool IsRunning(RoutineHandle handle) const;
  size_t Count() const;
  void Clear();  // drops every routine without resuming it

  // Used by the awaiters.
  uint64_t StartChild(Routine child, RoutineSlot& parent);
  const RoutineClock& Clock() const { return clock_; }

 private:
  RoutineSlot* Find(uint64_t id);
  const RoutineSlot* Find(uint64_t id) const;
  void Resume(RoutineSlot& slot);
  bool Ready(const RoutineSlot& slot) const;
  void Finish(RoutineSlot& slot);
  void Compact();

  const RoutineClock& clock_;
  std::vector<std::unique_ptr<RoutineSlot>> slots_;  // by id, ascending
  // Unfinished routines per owner, so that stopping the routines of a component that has none
  // (what deactivating or destroying a large object does for each of its components) is free.
  std::unordered_map<const Component*, size_t> unfinished_;
  uint64_t nextId_ = 1;
  int depth_ = 0;
};

}  // namespace ls
