/*
 * Shows one progress value both as the fill's x scale and as text.
 */
#include "update/TestDownloadProgressBar.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/game_object.h"

void TestDownloadProgressBar::SetProgress(float value) {
  // NaN needs its own test: each comparison with it is false, so it would pass the others.
  if (std::isnan(value) || value > 1.0f || value < 0.0f || value == m_Progress) return;
  m_Progress = value;
  if (!engine::IsNull(Content)) Content->transform()->SetLocalScale({value, 1.0f, 1.0f});
  if (!engine::IsNull(Text)) Text->SetText(Format(value));
}

std::string TestDownloadProgressBar::Format(float value) { return fmt::format("{:.2f}%", value * 100.0f); }
