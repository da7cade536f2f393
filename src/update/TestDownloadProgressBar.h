#pragma once
// The bar of the download diagnostic screens: a value from 0 to 1 shown as
// the horizontal scale of an image (Content, its pivot on its left edge) and
// as a percentage text ("45.67%").

#include <memory>
#include <string>

#include "engine/behaviour.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

class TestDownloadProgressBar final : public engine::Behaviour {
  ENGINE_OBJECT_TYPE(TestDownloadProgressBar, engine::Behaviour, "TestDownloadProgressBar")

 public:
  TestDownloadProgressBar() = default;

  float m_Progress = 0.0f;
  std::shared_ptr<engine::Text> Text;
  std::shared_ptr<engine::Image> Content;

  float Progress() const { return m_Progress; }
  // Values above 1, below 0, not a number or equal to the current one are ignored.
  void SetProgress(float value);
  // value × 100 with two decimals and a percent sign.
  static std::string Format(float value);
};
