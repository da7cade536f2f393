#pragma once
// A UI element showing a line or lines of text in the engine's bitmap font
// (engine/ui/bitmap_font.h), fontSize pixels from the top of one line to
// the next, placed in its rectangle by its alignment. Text that does not fit
// runs over the rectangle's edges; it never wraps.

#include <string>

#include "engine/ui/graphic.h"

namespace engine {

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

class Text final : public Graphic {
  ENGINE_OBJECT_TYPE(Text, Graphic, "Engine.Text")

 public:
  static constexpr int kMaxFontSize = 1024;

  Text() = default;

  const std::string& text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  int fontSize() const { return font_size_; }
  // Clamped to 1..kMaxFontSize.
  void SetFontSize(int size);
  TextAnchor alignment() const { return alignment_; }
  void SetAlignment(TextAnchor anchor) { alignment_ = anchor; }

  // The width and height the text takes in local units.
  float preferredWidth() const;
  float preferredHeight() const;

 protected:
  void PaintRect(const UIPaintTarget& target, const UIQuad& quad, const Rect& rect, Color32 tint) override;

 private:
  std::string text_;
  int font_size_ = 14;
  TextAnchor alignment_ = TextAnchor::UpperLeft;
};

}  // namespace engine
