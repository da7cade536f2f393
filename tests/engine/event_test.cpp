/*
 * Checks the order in which an event calls its listeners, how they are removed, and what happens
 * when a listener changes the event or throws. Plain functions are removed by the id AddListener
 * returned, listener objects also by equality with another object. Each listener writes into a
 * list of strings, so one comparison covers both order and arguments.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/event.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;
using IndexEvent = engine::Event<int>;

// Stands for a script function wrapped by the binding: equal when it wraps the same key.
class KeyedListener final : public IndexEvent::Listener {
 public:
  KeyedListener(int key, std::vector<std::string>* calls) : key_(key), calls_(calls) {}
  void Invoke(int index) override { calls_->push_back(std::to_string(key_) + ":" + std::to_string(index)); }
  bool Equals(const Listener& other) const override {
    // A listener of another kind makes the cast null and so compares unequal. The calls_ pointer
    // takes no part in the comparison.
    auto* keyed = dynamic_cast<const KeyedListener*>(&other);
    return keyed && keyed->key_ == key_;
  }

 private:
  int key_;
  std::vector<std::string>* calls_;
};

TEST(EventTest, ListenersRunInOrderAndAreRemovableByIdOrByEquality) {
  IndexEvent event;
  std::vector<std::string> calls;
  auto id = event.AddListener([&](int i) { calls.push_back("f:" + std::to_string(i)); });
  event.AddListener(std::make_shared<KeyedListener>(7, &calls));
  event.AddListener(std::make_shared<KeyedListener>(8, &calls));
  event.AddListener(std::make_shared<KeyedListener>(7, &calls));
  EXPECT_EQ(event.listenerCount(), 4u);
  event.Invoke(1);
  EXPECT_THAT(calls, ElementsAre("f:1", "7:1", "8:1", "7:1"));

  calls.clear();
  // One call removes both listeners with key 7. With the function gone too, 4 − 2 − 1 leaves the
  // one with key 8.
  EXPECT_TRUE(event.RemoveListener(KeyedListener(7, &calls)));  // a fresh wrapper of the same key
  EXPECT_TRUE(event.RemoveListener(id));
  EXPECT_FALSE(event.RemoveListener(id));
  EXPECT_EQ(event.listenerCount(), 1u);
  event.Invoke(2);
  EXPECT_THAT(calls, ElementsAre("8:2"));

  event.RemoveAllListeners();
  EXPECT_EQ(event.listenerCount(), 0u);
  event.Invoke(3);
  EXPECT_EQ(calls.size(), 1u);
}

TEST(EventTest, ChangesDuringInvokeApplyToTheNextCall) {
  engine::Event<> event;
  std::vector<std::string> calls;
  // Captured by reference, because the id is known only after the first listener has been added.
  engine::Event<>::ListenerId second = 0;
  event.AddListener([&] {
    calls.push_back("first");
    event.RemoveListener(second);
    event.AddListener([&] { calls.push_back("added"); });
  });
  second = event.AddListener([&] { calls.push_back("second"); });
  event.Invoke();
  EXPECT_THAT(calls, ElementsAre("first")) << "a listener removed meanwhile is skipped";
  // This round removes an id already gone and adds one more listener, which again waits for the
  // next call, so "added" appears once.
  event.Invoke();
  EXPECT_THAT(calls, ElementsAre("first", "first", "added"));
}

TEST(EventTest, ListenerExceptionReachesTheCaller) {
  IndexEvent event;
  int later = 0;
  event.AddListener([](int) { throw std::runtime_error("listener failed"); });
  event.AddListener([&](int) { ++later; });
  EXPECT_THROW(event.Invoke(0), std::runtime_error);
  // The exception ends the round, so the second listener is not reached. Both stay registered, as
  // the count of 2 below shows.
  EXPECT_EQ(later, 0);
  EXPECT_EQ(event.AddListener(IndexEvent::Function{}), 0u) << "an empty function is not added";
  EXPECT_EQ(event.listenerCount(), 2u);
}

}  // namespace
}  // namespace orv::test
