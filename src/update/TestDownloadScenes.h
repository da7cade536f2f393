#pragma once
// Small scenes for the download diagnostic screens: a canvas with a title,
// the buttons bound to the screen's handlers and the bars (a dark track, a
// green fill scaled by the value, its percentage on top). Each scene is
// built on the screen's canvas of the current screen size; the buttons'
// centres are given for pressing them.

#include <memory>
#include <string>
#include <vector>

#include "engine/ui/button.h"
#include "engine/vector2.h"
#include "update/TestDownloadMultiFiles.h"
#include "update/TestDownloadOneFile.h"
#include "update/TestDownloadProgressBar.h"

struct TestDownloadButton {
  std::shared_ptr<engine::Button> button;
  engine::Vector2 center;  // screen pixels
};

struct TestDownloadOneFileScene {
  std::shared_ptr<TestDownloadOneFile> screen;
  TestDownloadButton download, wrongUrl, wrongMd5, cancel;
  std::shared_ptr<TestDownloadProgressBar> bar;
};

struct TestDownloadMultiFilesScene {
  std::shared_ptr<TestDownloadMultiFiles> screen;
  TestDownloadButton download, cancel;
  std::shared_ptr<TestDownloadProgressBar> mainBar;
  std::vector<std::shared_ptr<TestDownloadProgressBar>> subBars;
};

// `savePath` empty: the screen's own (relative to the working folder).
TestDownloadOneFileScene BuildTestDownloadOneFileScene(const std::string& url, const std::string& md5,
                                                       const std::string& savePath = {});
// `saveFolder` empty: the screen's own; it must end with "/".
TestDownloadMultiFilesScene BuildTestDownloadMultiFilesScene(const std::string& url, const std::string& md5,
                                                             int subBars = 3, const std::string& saveFolder = {});
