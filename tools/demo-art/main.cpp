// orv-demo-art OUT_DIR: writes the demo game's images as PNG files.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <CLI/CLI.hpp>

#include "DemoArt.h"

// Returns 1 at the first folder or file that fails, leaving images already written in place.
// CLI11_PARSE itself returns from main on bad arguments or a help request.
int main(int argc, char** argv) {
  CLI::App app{"orv-demo-art: draws the demo game's ball mask, glyph strip, highlight, shadow and table as PNG files"};
  std::string out;
  app.add_option("OUT_DIR", out, "folder for the images (created if missing)")->required();
  CLI11_PARSE(app, argc, argv);
  std::error_code ec;
  // With an error code this doesn't throw on a file system error, and a folder that already exists
  // is no error.
  std::filesystem::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "orv-demo-art: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  for (const auto& [file, image] : demoart::AllImages()) {
    const auto png = image->EncodeToPNG();
    const auto path = std::filesystem::path(out) / file;
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Flushing pushes buffered bytes out before the check, so late write errors show here. A
    // failed open does too, as the stream stays in its failed state.
    if (!stream.flush()) {
      std::fprintf(stderr, "orv-demo-art: cannot write %s\n", path.string().c_str());
      return 1;
    }
  }
  return 0;
}
