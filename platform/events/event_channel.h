#pragma once
// A list of listeners called in registration order. The trap it exists for: a listener may
// unregister itself or another listener while a raise is running, so the list only blanks
// slots during a raise and compacts once the outermost raise has returned.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace ls {

template <class T>
class EventListener;

template <class T>
class EventChannel {
 public:
  EventChannel() = default;
  ~EventChannel() {
    for (EventListener<T>* l : listeners_)
      if (l) l->channel_ = nullptr;
  }
  EventChannel(const EventChannel&) = delete;
  EventChannel& operator=(const EventChannel&) = delete;

  void Raise(const T& value) {
    ++raising_;
    // Listeners that register during this raise hear the next one, not this one.
    const size_t count = listeners_.size();
    for (size_t i = 0; i < count; ++i)
      if (EventListener<T>* l = listeners_[i]) l->Call(value);
    if (--raising_ == 0) Compact();
  }

  size_t ListenerCount() const {
    return static_cast<size_t>(std::count_if(listeners_.begin(), listeners_.end(),
                                             [](const EventListener<T>* l) { return l; }));
  }

 private:
  friend class EventListener<T>;
  void Add(EventListener<T>* l) { listeners_.push_back(l); }
  void Remove(EventListener<T>* l) {
    std::replace(listeners_.begin(), listeners_.end(), l, static_cast<EventListener<T>*>(nullptr));
    if (raising_ == 0) Compact();
  }
  void Compact() { std::erase(listeners_, nullptr); }

  std::vector<EventListener<T>*> listeners_;
  int raising_ = 0;
};

// A registration: holds the callback and removes itself from its channel when destroyed.
template <class T>
class EventListener {
 public:
  using Callback = std::function<void(const T&)>;

  explicit EventListener(Callback callback) : callback_(std::move(callback)) {}
  ~EventListener() { Unregister(); }
  EventListener(const EventListener&) = delete;
  EventListener& operator=(const EventListener&) = delete;

  void Unregister() {
    if (channel_) channel_->Remove(this);
    channel_ = nullptr;
  }
  bool IsRegistered() const { return channel_ != nullptr; }

 protected:
  // Registering again moves the listener to the end of the order.
  void Attach(EventChannel<T>& channel) {
    Unregister();
    channel_ = &channel;
    channel.Add(this);
  }
  bool IsAttachedTo(const EventChannel<T>& channel) const { return channel_ == &channel; }
  void Call(const T& value) {
    // A copy, because the callback may destroy this listener (and so callback_) while it runs.
    Callback callback = callback_;
    if (callback) callback(value);
  }

 private:
  friend class EventChannel<T>;
  Callback callback_;
  EventChannel<T>* channel_ = nullptr;
};

}  // namespace ls
