/*
 * Paints a single ball from a JSON case file and stores the picture as a PNG. RunRender drives the
 * steps: the case text is read and parsed, both images are loaded and checked against each other,
 * the images are put into TableData, and a ball is built, turned and painted. The parsing and
 * loading helpers throw BadInput, which RunRender turns into one line on stderr and the bad-input
 * exit code. The output file is touched only after painting has succeeded.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/DurableFile.h"
#include "billiards/LogicalBall.h"
#include "billiards/Matrix3D.h"
#include "billiards/TableData.h"
#include "billiards/render/VisualBall.h"
#include "commands.h"
#include "engine/texture2d.h"
#include "exact_json.h"
#include "read_input.h"
#include "shot_input.h"

namespace orvsim {

namespace {

// Shown below the command's help. Its size limits repeat kMaxCaseBytes and kMaxImageBytes, so
// change them together.
constexpr const char* kRenderFormat = R"(Input:
  { "mask": "mask.png",        the pattern mask (any size)
    "glyphs": "glyphs.png",    the glyph strip: square cells stacked from the top, cell k-1 = number k
    "type": 9,                 the ball's type (0 the cue ball, 1-15), which picks its source image
    "rotation": [9 numbers] }  the orientation, row by row (default: identity)
  Image paths are relative to the case file's folder. Numbers are read exactly.

  Limits: a case file of at most 1 MiB; images of at most 32 MiB and
  4096 x 4096 pixels, their header checked before anything else is read.

Output: the painted ball (radius 11, 23 x 23 pixels) as a PNG file.
Exit codes: 0 done; 2 bad input (one line on stderr naming the file or field),
a folder given for a file, or an --out that cannot be written.
)";

constexpr std::size_t kMaxCaseBytes = 1 << 20;
// 32 << 20 is 33554432 bytes, applied to the mask and the glyph strip separately.
constexpr std::size_t kMaxImageBytes = 32 << 20;

// Reads a PNG into a texture, or throws BadInput naming the file. The
// signature is checked first, so a device or another kind of file is refused
// before its bytes are read.
std::shared_ptr<engine::Texture2D> LoadImageFile(const std::filesystem::path& path) {
  // With an error code, a path that cannot be examined counts as no folder and falls through to
  // the open below, which reports the reason.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw BadInput(path.string() + ": is a folder, not a file");
  {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BadInput(path.string() + ": cannot read: " + std::strerror(errno));
    char head[8] = {};
    in.read(head, sizeof head);
    // A file shorter than eight bytes fails on gcount, before its partial content is compared.
    if (in.gcount() != 8 || std::memcmp(head, kSignature, 8) != 0) throw BadInput(path.string() + ": not a PNG file");
  }
  std::string bytes;
  std::string error;
  // ReadInput opens the path again, so the bytes start with the signature once more, as the
  // decoder needs them.
  if (!ReadInput(path.string(), kMaxImageBytes, bytes, error)) throw BadInput(path.string() + ": " + error);
  auto texture = std::make_shared<engine::Texture2D>(1, 1);
  if (!texture->LoadImage(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), &error))
    throw BadInput(path.string() + ": " + error);
  return texture;
}

// A checked case: both paths are already resolved against the case file's folder, and type stays 0
// when the case leaves it out.
struct RenderCase {
  std::filesystem::path mask, glyphs;
  std::int32_t type = 0;
  Billiards::Matrix3D rotation;
};

// Throws BadInput at the first field that does not fit. The two image paths are required, type and
// rotation are optional, and unknown fields pass without a warning.
RenderCase ParseCase(const std::string& text, const std::filesystem::path& folder) {
  rapidjson::Document doc;
  JsonParseError error;
  if (!ParseExactJson(text, doc, error))
    throw BadInput("malformed JSON at offset " + std::to_string(error.offset) + ": " + error.message);
  if (!doc.IsObject()) throw BadInput("expected a JSON object");
  RenderCase c;
  for (const char* name : {"mask", "glyphs"}) {
    const auto it = doc.FindMember(name);
    if (it == doc.MemberEnd() || !it->value.IsString() || it->value.GetStringLength() == 0)
      throw BadInput(std::string(name) + ": expected the path of a PNG file");
    // For a case file cases/a.json, "mask.png" becomes cases/mask.png. A case read from standard
    // input has an empty folder, so its relative paths start at the working folder.
    const std::filesystem::path path(it->value.GetString());
    (std::string(name) == "mask" ? c.mask : c.glyphs) = path.is_absolute() ? path : folder / path;
  }
  if (const auto it = doc.FindMember("type"); it != doc.MemberEnd()) {
    // The range here is wider than the ball types in the help; whether the strip has a cell for
    // the type is settled by CheckGlyphStrip.
    if (!it->value.IsInt() || it->value.GetInt() < 0 || it->value.GetInt() > 1000)
      throw BadInput("type: expected an integer from 0 to 1000");
    c.type = it->value.GetInt();
  }
  if (const auto it = doc.FindMember("rotation"); it != doc.MemberEnd()) {
    if (!it->value.IsArray() || it->value.Size() != 9) throw BadInput("rotation: expected 9 numbers, row by row");
    // Maps list positions to matrix fields row by row: entry 0 goes to n11, entry 5 to n23, entry
    // 8 to n33. Changing this order would transpose or scramble the orientation.
    double* cells[9] = {&c.rotation.n11, &c.rotation.n12, &c.rotation.n13, &c.rotation.n21, &c.rotation.n22,
                        &c.rotation.n23, &c.rotation.n31, &c.rotation.n32, &c.rotation.n33};
    for (rapidjson::SizeType k = 0; k < 9; ++k) {
      const auto& v = it->value[k];
      if (!v.IsNumber() || !std::isfinite(v.GetDouble()))
        throw BadInput("rotation[" + std::to_string(k) + "]: expected a finite number");
      *cells[k] = v.GetDouble();
    }
  }
  return c;
}

// The glyph strip must fit the mask and hold the ball's cell.
void CheckGlyphStrip(const RenderCase& c, const engine::Texture2D& mask, const engine::Texture2D& glyphs) {
  // Cells are numbered from 1, so type 0 has none and any strip will do.
  if (c.type == 0) return;
  // Cells are square, so the strip's width is also a cell's height and has to fit both sides of
  // the mask.
  if (glyphs.width() > mask.width() || glyphs.width() > mask.height())
    throw BadInput(c.glyphs.string() + ": a glyph strip " + std::to_string(glyphs.width()) +
                   " wide does not fit the mask of " + std::to_string(mask.width()) + " x " +
                   std::to_string(mask.height()));
  // Cell k ends at height width * k. A strip 16 wide needs 144 rows for type 9; one of 16 x 128
  // holds 8 cells and is refused.
  const long long needed = static_cast<long long>(glyphs.width()) * c.type;
  if (glyphs.height() < needed)
    throw BadInput(c.glyphs.string() + ": " + std::to_string(glyphs.width()) + " x " + std::to_string(glyphs.height()) +
                   " holds " + std::to_string(glyphs.height() / glyphs.width()) + " glyph cells; type " +
                   std::to_string(c.type) + " needs " + std::to_string(c.type));
}

struct RenderOptions {
  std::string file;
  std::string out;
};

// Returns the process exit code; a BadInput from any helper is caught here and reported under the
// case file's name.
int RunRender(const RenderOptions& options) {
  std::string text;
  std::string readError;
  if (!ReadInput(options.file, kMaxCaseBytes, text, readError)) {
    std::fprintf(stderr, "orv-sim: %s: %s\n", options.file.c_str(), readError.c_str());
    return kBadInput;
  }
  // Declared outside the try block because the texture is encoded after it.
  std::shared_ptr<Billiards::LogicalBall> ball;
  try {
    const RenderCase c = ParseCase(text, std::filesystem::path(options.file).parent_path());
    auto mask = LoadImageFile(c.mask);
    auto glyphs = LoadImageFile(c.glyphs);
    CheckGlyphStrip(c, *mask, *glyphs);
    // These are static fields shared by the whole process, filled before the view is made and
    // painted so that both steps find this case's images.
    Billiards::TableData::BallData_BallMaskTextureClass = mask;
    Billiards::TableData::BallData_ballNumberClass = glyphs;
    // Built as InitBalls builds a ball: radius 11, its view, then one render.
    ball = std::make_shared<Billiards::LogicalBall>(11.0);
    ball->type = c.type;
    ball->number = static_cast<std::uint32_t>(c.type);
    // The view is made from the ball itself, so the ball must already exist under a shared
    // pointer, with its type and number set.
    ball->visualBall = std::make_shared<Billiards::VisualBall>(ball);
    // The orientation has to be copied in before UpdateVisualBall, or the ball would be painted
    // unturned.
    ball->rotation->CopyFrom(c.rotation);
    ball->UpdateVisualBall();
  } catch (const BadInput& e) {
    std::fprintf(stderr, "orv-sim: %s: %s\n", options.file.c_str(), e.what());
    return kBadInput;
  }
  const auto png = ball->visualBall->texture2D->EncodeToPNG();
  const orv::FileStatus status =
      orv::WriteFileDurably(options.out, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  if (status.failed()) {
    // A path that cannot be written is bad input, like a case that cannot be read.
    std::fprintf(stderr, "orv-sim: %s: cannot write: %s\n", options.out.c_str(), status.reason().c_str());
    return kBadInput;
  }
  return kOk;
}

}  // namespace

// The options live in a shared pointer that the action holds too: add_option keeps references to
// their fields, and parsing happens after this function has returned.
void AddRenderCommand(orv::cli::Program& program) {
  auto options = std::make_shared<RenderOptions>();
  auto* render = program.AddCommand("render", "paint one ball from a case file and write its 23 x 23 texture as PNG",
                                    [options] { return RunRender(*options); });
  render->add_option("CASE", options->file, "case file (JSON)")->required();
  render->add_option("--out", options->out, "the PNG file to write")->required();
  render->footer(kRenderFormat);
}

}  // namespace orvsim
