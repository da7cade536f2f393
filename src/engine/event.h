#pragma once
// A listener list: listeners are called in the order they were added.
//
// A listener is either a plain function (removable by the id AddListener
// returns) or an object of a Listener subclass, removable by equality: a
// script function wrapped by the binding layer compares equal to another
// wrapper of the same function, so scripts can remove what they added.
//
// Invoke works on the list as it was when the call began: listeners added
// meanwhile wait for the next call, listeners removed meanwhile are skipped.
// An exception from a listener propagates to the caller of Invoke and the
// remaining listeners are not called.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
class Event {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void Invoke(Args... args) = 0;
    // Decides what RemoveListener(other) removes; by default only the same object.
    virtual bool Equals(const Listener& other) const { return this == &other; }
  };
  using Function = std::function<void(Args...)>;
  using ListenerId = std::uint64_t;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  ListenerId AddListener(std::shared_ptr<Listener> listener) {
    if (!listener) return 0;
    auto entry = std::make_shared<Entry>();
    entry->id = ++last_id_;
    entry->listener = std::move(listener);
    entries_.push_back(std::move(entry));
    return last_id_;
  }

  ListenerId AddListener(Function function) {
    if (!function) return 0;
    return AddListener(std::make_shared<FunctionListener>(std::move(function)));
  }

  // Removes every listener equal to `like`; true when one was removed.
  bool RemoveListener(const Listener& like) {
    return RemoveIf([&](const Entry& e) { return e.listener->Equals(like); });
  }
  bool RemoveListener(ListenerId id) {
    return RemoveIf([&](const Entry& e) { return e.id == id; });
  }

  void RemoveAllListeners() {
    for (auto& e : entries_) e->removed = true;
    entries_.clear();
  }

  std::size_t listenerCount() const { return entries_.size(); }

  void Invoke(Args... args) {
    if (entries_.empty()) return;
    auto snapshot = entries_;
    for (const auto& e : snapshot) {
      if (!e->removed) e->listener->Invoke(args...);
    }
  }

 private:
  struct Entry {
    ListenerId id = 0;
    std::shared_ptr<Listener> listener;
    bool removed = false;
  };

  class FunctionListener final : public Listener {
   public:
    explicit FunctionListener(Function f) : function_(std::move(f)) {}
    void Invoke(Args... args) override { function_(args...); }

   private:
    Function function_;
  };

  template <class Pred>
  bool RemoveIf(Pred pred) {
    bool any = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (pred(**it)) {
        (*it)->removed = true;
        it = entries_.erase(it);
        any = true;
      } else {
        ++it;
      }
    }
    return any;
  }

  std::vector<std::shared_ptr<Entry>> entries_;
  ListenerId last_id_ = 0;
};

}  // namespace engine
