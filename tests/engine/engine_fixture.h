#pragma once
// Shared pieces of the engine suites: a fresh engine per test and a behaviour
// that writes every call it receives into a journal.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "engine/time.h"
#include "test_support.h"

namespace orv::test {

using EngineTest = FreshEngineTest;

using Journal = std::shared_ptr<std::vector<std::string>>;
inline Journal MakeJournal() { return std::make_shared<std::vector<std::string>>(); }

// Records "label:Hook" (with "@frame" for frame calls) and runs optional actions.
class Recorder : public engine::Behaviour {
  ENGINE_OBJECT_TYPE(Recorder, engine::Behaviour, "Test.Recorder")

 public:
  Recorder(Journal journal, std::string label, bool with_frames = false)
      : journal_(std::move(journal)), label_(std::move(label)), with_frames_(with_frames) {}

  std::function<void()> on_awake, on_start, on_update, on_late_update, on_destroy;

 protected:
  void Awake() override { Note("Awake", on_awake); }
  void Start() override { Note("Start", on_start); }
  void Update() override { Note("Update", on_update); }
  void LateUpdate() override { Note("LateUpdate", on_late_update); }
  void FixedUpdate() override { Note("FixedUpdate", nullptr); }
  void OnApplicationPause(bool paused) override { Note(paused ? "Pause(true)" : "Pause(false)", nullptr); }
  void OnApplicationFocus(bool focus) override { Note(focus ? "Focus(true)" : "Focus(false)", nullptr); }
  void OnApplicationQuit() override { Note("Quit", nullptr); }
  void OnDestroy() override { Note("OnDestroy", on_destroy); }

 private:
  void Note(const std::string& hook, const std::function<void()>& action) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on chained string +.
    std::string entry = label_;
    entry.append(":").append(hook);
    if (with_frames_) entry.append("@").append(std::to_string(engine::Time::frameCount()));
    journal_->push_back(entry);
    if (action) action();
  }

  Journal journal_;
  std::string label_;
  bool with_frames_;
};

}  // namespace orv::test
