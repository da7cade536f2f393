#pragma once
// Small values a game keeps between runs (settings, progress), by key: whole
// numbers, single-precision numbers and texts. One key holds one value; setting
// another kind replaces it. The values live in memory and reach the file
// "PlayerPrefs.json" of the persistent data folder durably on Save (the player
// also saves when the app quits): what must survive a crash is saved at once.
//
// The file is read on first use. A file that is not ours is set aside as
// "PlayerPrefs.json.unreadable" (with an error line) and the game starts with
// no values, so a later save cannot destroy it. Main thread only.

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

class PlayerPrefs {
 public:
  static constexpr std::string_view kFileName = "PlayerPrefs.json";
  // Larger files are not read: they are not ours.
  static constexpr std::size_t kMaxFileBytes = 16u << 20;

  static void SetInt(const std::string& key, int value);
  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float defaultValue = 0.0f);
  static void SetString(const std::string& key, std::string value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();

  // Writes the values when they changed since the last save; false after an
  // error line when the file cannot be written (the values stay in memory).
  static bool Save();

  static std::string FilePath();
  // Forgets the values in memory without saving (a new app layout, tests).
  static void Reset();
};

}  // namespace orv
