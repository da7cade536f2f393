/*
 * Runs a private Xvfb display, runs client programs against it, and decodes XWD window dumps into
 * RGBA pixels. The XvfbServer constructor spawns the server tied to the test process and waits on
 * a pipe for the display number; pid_ and display_ are set only once that number has arrived
 * whole. RunOnDisplay hands such a display to a program through DISPLAY. ReadXwd works on a file
 * alone and needs no running server.
 */
#include "x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace orv::test {
namespace {

// A child that dies with the test process; `setup` runs in the child before exec.
template <class Setup>
pid_t SpawnTied(const std::string& program, const std::vector<std::string>& args, Setup setup) {
  // The argument strings and the pointers to them are made before fork, so the child has only its
  // setup to run before exec.
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    setup();
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  // A server that never started has no process to end, and a pid of -1 passed to kill would reach
  // far beyond one child.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Reads four bytes, so the caller must have checked that at + 3 is inside the data.
std::uint32_t BigEndian(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Counts the zero bits below the mask's lowest set bit: 0x00FF00 gives 8. The test for a zero mask
// keeps the loop from running forever and gives 0.
int Shift(std::uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++shift;
  return shift;
}

}  // namespace

XvfbServer::XvfbServer(int width, int height) {
  int fds[2];
  if (::pipe(fds) != 0) {
    error_ = "pipe failed";
    return;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // -displayfd: Xvfb picks a free display and writes its number to the pipe once it accepts clients.
  const pid_t pid = SpawnTied("Xvfb", {"-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"}, [&] {
    ::dup2(fds[1], 3);
    // The server's own output is discarded, keeping it out of the test's; the display number
    // travels on descriptor 3 instead.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
  });
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    error_ = "fork failed";
    return;
  }
  std::string number;
  pollfd wait{fds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
    // The 100 ms limit lets the loop look at its deadline again while nothing arrives.
    if (::poll(&wait, 1, 100) <= 0) continue;
    char buffer[16];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    // The parent has closed its write end, so a child that exits, for example because Xvfb can't
    // be executed, shows up here as end of file and ends the wait early.
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  // The number may come in pieces, so only the newline proves it complete; "99" without one is
  // treated as a failed start.
  if (number.find('\n') == std::string::npos) {
    Stop(pid);
    error_ = "Xvfb did not start (is it installed? scripts/setup installs xvfb)";
    return;
  }
  number.erase(number.find('\n'));
  display_ = ":" + number;
  pid_ = pid;
}

XvfbServer::~XvfbServer() { Stop(pid_); }

std::optional<std::string> RunOnDisplay(const std::string& display, const std::string& program,
                                        const std::vector<std::string>& args) {
  ChildProcess run(program, args, {{"DISPLAY", display}});
  const auto code = run.Wait(std::chrono::seconds(30));
  // A missing code and a non-zero one are both given as no result, so the caller can't tell them
  // apart.
  if (!code || *code != 0) return std::nullopt;
  std::string out = run.out();
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::optional<XImageFile> ReadXwd(const std::filesystem::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The header: 25 big-endian 32-bit fields, then the window's name.
  if (b.size() < 100) {
    error = "not an XWD file";
    return std::nullopt;
  }
  // Each field sits at four times its index, so width, field 4, is read at byte 16. The last one
  // used ends at byte 80, within the 100 checked above.
  const std::uint32_t header_size = BigEndian(b, 0), format = BigEndian(b, 8), width = BigEndian(b, 16),
                      height = BigEndian(b, 20), byte_order = BigEndian(b, 28), bits_per_pixel = BigEndian(b, 44),
                      bytes_per_line = BigEndian(b, 48), red_mask = BigEndian(b, 56), green_mask = BigEndian(b, 60),
                      blue_mask = BigEndian(b, 64), colormap_entries = BigEndian(b, 76);
  if (format != 2 || (bits_per_pixel != 32 && bits_per_pixel != 24) || width == 0 || height == 0 || width > 16384 ||
      height > 16384) {
    error = "an XWD image of a form not read here";
    return std::nullopt;
  }
  // Pixels follow the header and a colour table of 12 bytes per entry: a 107-byte header with 256
  // entries puts them at 107 + 3072 = 3179.
  const std::size_t data = header_size + std::size_t{colormap_entries} * 12;
  if (b.size() < data + std::size_t{bytes_per_line} * height) {
    error = "XWD data ends early";
    return std::nullopt;
  }
  XImageFile image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.resize(std::size_t{width} * height);
  const std::size_t step = bits_per_pixel / 8;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      // Rows are bytes_per_line apart, not width * step, because a row may end in padding.
      const std::uint8_t* p = &b[data + std::size_t{y} * bytes_per_line + x * step];
      std::uint32_t v = 0;
      // Joins the pixel's bytes in the file's order: 11 22 33 44 (hex) becomes 0x44332211 when
      // byte_order is 0 and 0x11223344 otherwise.
      for (std::size_t k = 0; k < step; ++k)
        v |= byte_order == 0 ? std::uint32_t{p[k]} << (8 * k) : std::uint32_t{p[k]} << (8 * (step - 1 - k));
      // The masks say where each colour lies: with a red mask of 0xFF0000, 0x336699 gives red
      // 0x33. Alpha is fixed at 255, whatever the spare byte holds.
      image.pixels[std::size_t{y} * width + x] = {static_cast<std::uint8_t>((v & red_mask) >> Shift(red_mask)),
                                                  static_cast<std::uint8_t>((v & green_mask) >> Shift(green_mask)),
                                                  static_cast<std::uint8_t>((v & blue_mask) >> Shift(blue_mask)), 255};
    }
  return image;
}

}  // namespace orv::test
