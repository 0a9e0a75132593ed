// The real program in its window on a virtual X display: started with
// --window, driven with real key events, read back from a screenshot. Skips
// where the X tools (Xvfb, xdotool, ImageMagick) are not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/VgaFont.h"
#include "support/DefaultConfiguration.h"
#include "support/TempDir.h"

extern char** environ;

namespace tw {
namespace {

constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                               0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

bool OnPath(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& dir = "") {
  std::vector<std::string> a = args, e = env;
  for (char** p = environ; *p; ++p) e.emplace_back(*p);  // later entries lose to the earlier ones
  std::vector<char*> argv, envp;
  for (auto& s : a) argv.push_back(s.data());
  for (auto& s : e) envp.push_back(s.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int err = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return err == 0 ? pid : -1;
}

// A shell command's output with DISPLAY set.
std::string Output(const std::string& display, const std::string& command) {
  std::string out;
  // The X tools read window titles in UTF-8 only under a UTF-8 locale.
  FILE* f = popen(("LC_ALL=C.UTF-8 DISPLAY=" + display + " " + command + " 2>/dev/null").c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"},
                 {});
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    std::string number;
    while (pid_ > 0 && poll(&p, 1, 15000) == 1) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
  }
};

Screenshot Shoot(const std::string& display, const std::string& window, const std::string& file) {
  Screenshot s;
  std::string size = Output(display, "xdotool getwindowgeometry --shell " + window + " | tr '\\n' ' '");
  std::sscanf(size.c_str() + size.find("WIDTH="), "WIDTH=%d", &s.width);
  std::sscanf(size.c_str() + size.find("HEIGHT="), "HEIGHT=%d", &s.height);
  Output(display, "import -window " + window + " -depth 8 rgb:" + file);
  std::ifstream in(file, std::ios::binary);
  s.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return s;
}

// One cell read back from the scaled screen: its character and attribute, or
// -1 for both when the pixels are no VGA glyph in VGA colours.
struct ReadCell {
  int ch = -1, attr = -1;
};
ReadCell CellAt(const Screenshot& s, const VgaFont& font, int scale, int row, int col) {
  int ox = (s.width - 640 * scale) / 2, oy = (s.height - 400 * scale) / 2;
  uint32_t px[8][8];
  std::vector<int> colours;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      px[y][x] = s.At(ox + (col * 8 + x) * scale, oy + (row * 8 + y) * scale);
      int index = -1;
      for (int i = 0; i < 16; ++i)
        if (kVga[i] == px[y][x]) index = i;
      if (index < 0) return {};
      if (std::find(colours.begin(), colours.end(), index) == colours.end()) colours.push_back(index);
    }
  if (colours.size() > 2) return {};
  // Tries each colour as the background; the glyph then is the other one's pixels.
  for (size_t b = 0; b < colours.size(); ++b) {
    int bg = colours[b], fg = colours.size() == 2 ? colours[1 - b] : bg;
    VgaFont::Glyph g{};
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (px[y][x] != kVga[bg]) g[size_t(y)] |= uint8_t(0x80 >> x);
    if (bg >= 8) continue;
    if (g == VgaFont::Glyph{}) return {' ', bg << 4};  // a blank reads as the space
    for (int code = 0; code < 256; ++code)
      if (font.Of(uint8_t(code)) == g) return {code, bg << 4 | fg};
  }
  return {};
}

TEST(WindowE2E, HoldingAltOpensTheBarAndAltFOpensFileInTheRealWindow) {
  for (const char* tool : {"Xvfb", "xdotool", "import"})
    if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (apt-get install xvfb xdotool imagemagick)";
  if (!std::filesystem::exists(VgaFont::kDefaultPath)) GTEST_SKIP() << "no console font";
  VgaFont font = VgaFont::Load();
  VirtualDisplay display;
  ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
  const std::string& d = display.Name();

  test::TempDir dir;
  dir.Write("TARNWICK.CFG", test::kDefaultConfig);
  std::filesystem::copy_file(std::string(TARNWICK_SOURCE_DIR) + "/examples/demo.mod", dir.Path() + "/demo.mod");
  pid_t program = Spawn({TARNWICK_BINARY, "--window", "demo.mod"},
                        {"DISPLAY=" + d, "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0", "LANG=C.UTF-8"},
                        dir.Path());
  ASSERT_GT(program, 0);
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } reaper{program};

  std::string window = Output(d, "timeout 30 xdotool search --sync --class tarnwick | head -1");
  ASSERT_FALSE(window.empty()) << "no window came up";
  // The title names the module once it is open.
  std::string title;
  for (int i = 0; i < 150 && title != "Tarnwick \u2014 demo.mod"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    title = Output(d, "xdotool getwindowname " + window);
  }
  EXPECT_EQ(title, "Tarnwick \u2014 demo.mod");

  const std::string shot = dir.Path() + "/shot.rgb";
  Output(d, "xdotool keydown alt");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  Screenshot s = Shoot(d, window, shot);
  Output(d, "xdotool keyup alt");
  ASSERT_EQ(s.rgb.size(), size_t(s.width) * size_t(s.height) * 3) << "no screenshot";
  ASSERT_EQ(s.width, 1280);  // twice the VGA's 640 x 400 where the desktop has room
  ASSERT_EQ(s.height, 800);

  // The menu bar row, cell by cell: the text, "File" highlighted (07h, its
  // hot letter 0Fh), the other titles in the normal colour with bright hot letters.
  std::string bar = "   File  Edit  Play  Samples  Configuration";
  bar.resize(80, ' ');
  std::string text;
  std::vector<int> attrs;
  for (int col = 0; col < 80; ++col) {
    ReadCell c = CellAt(s, font, 2, 0, col);
    text += c.ch < 0 ? '?' : char(c.ch);
    attrs.push_back(c.attr);
  }
  EXPECT_EQ(text, bar);
  EXPECT_EQ(attrs[3], 0x0F);
  EXPECT_EQ(attrs[4], 0x07);
  EXPECT_EQ(attrs[9], 0x7F);   // E of Edit
  EXPECT_EQ(attrs[10], 0x70);
  EXPECT_EQ(attrs[60], 0x70);

  Output(d, "xdotool key Escape");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Output(d, "xdotool key alt+f");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  s = Shoot(d, window, shot);
  std::string item;
  for (int col = 3; col < 8; ++col) item += char(CellAt(s, font, 2, 2, col).ch);
  EXPECT_EQ(item, " New ");
  EXPECT_EQ(CellAt(s, font, 2, 1, 2).ch, 0xDA);  // the pull-down's frame
}

}  // namespace
}  // namespace tw
