// The window host on SDL's offscreen video driver (no display needed): the
// screen as pixels, SDL key and mouse events as the PC receives them, and the
// program's menu bar under a held Alt.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/Program.h"
#include "editors/PlayingPanes.h"
#include "host/WindowHost.h"
#include "model/Configuration.h"
#include "model/ModuleFile.h"
#include "model/SampleMap.h"
#include "model/Song.h"
#include "platform/Pc.h"
#include "platform/UltrasoundCard.h"
#include "sound/GusDriver.h"
#include "sound/SampleUpload.h"
#include "sound/SongPlayer.h"
#include "support/DefaultConfiguration.h"
#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

namespace tw {
namespace {

// The VGA's 16 colours, 0xRRGGBB.
constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                               0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

SDL_Event Key(SDL_Keycode sym, bool down, uint16_t mod = 0) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event Text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  return e;
}

std::vector<SDL_Event> Press(SDL_Keycode sym, uint16_t mod = 0) { return {Key(sym, true, mod), Key(sym, false, mod)}; }

std::vector<SDL_Event> With(SDL_Keycode modifier, std::vector<SDL_Event> inner) {
  std::vector<SDL_Event> out{Key(modifier, true)};
  out.insert(out.end(), inner.begin(), inner.end());
  out.push_back(Key(modifier, false));
  return out;
}

SDL_Event MouseAt(Uint32 type, int x, int y, Uint8 button = 0) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.x = x;
    e.button.y = y;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  }
  return e;
}

class Window : public ::testing::Test {
 protected:
  // The screen at scale 2 with a border of 20 pixels left and right, 10 above and below.
  static constexpr int kBorderX = 20, kBorderY = 10;

  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Pixels are read back as drawn, and no GL driver is loaded.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
  }

  void SetUp() override {
    if (!std::filesystem::exists(VgaFont::kDefaultPath))
      GTEST_SKIP() << "no console font at " << VgaFont::kDefaultPath << " (Debian package console-setup-linux)";
    font_.emplace(VgaFont::Load());
    host_ = std::make_unique<WindowHost>(*font_, WindowHost::Options{2, [] { throw HostShutdown{}; }});
    host_->Start();
    SDL_SetWindowSize(host_->Window(), 1280 + 2 * kBorderX, 800 + 2 * kBorderY);
    pc_.SetHost(host_.get());
    host_->Attach(pc_);
  }

  void TearDown() override {
    pc_.SetHost(nullptr);
    host_.reset();
  }

  void Push(const std::vector<SDL_Event>& events) {
    for (SDL_Event e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }

  // Polls as the program would for a while, so held-back input gets through.
  void Settle(double seconds = 0.12) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) host_->Poll(pc_);
  }

  std::vector<uint16_t> TakeWords() {
    std::vector<uint16_t> words;
    while (auto w = pc_.keyboard.Pop()) words.push_back(*w);
    return words;
  }

  MouseRegisters Mouse(uint16_t function, uint16_t bx = 0) {
    MouseRegisters r;
    r.ax = function;
    r.bx = bx;
    pc_.mouse.Call(r);
    return r;
  }

  // The window as shown, 0xRRGGBB.
  std::vector<uint32_t> ReadWindow(int& width, int& height) {
    SDL_Surface* shown = SDL_ConvertSurfaceFormat(host_->Surface(), SDL_PIXELFORMAT_RGB888, 0);
    EXPECT_NE(shown, nullptr) << SDL_GetError();
    if (!shown) return {};
    width = shown->w;
    height = shown->h;
    const auto rowPixels = static_cast<size_t>(width);
    std::vector<uint32_t> px(rowPixels * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
      std::memcpy(&px[static_cast<size_t>(y) * rowPixels], static_cast<uint8_t*>(shown->pixels) + y * shown->pitch,
                  static_cast<size_t>(width) * 4);
    SDL_FreeSurface(shown);
    for (uint32_t& p : px) p &= 0xFFFFFF;
    return px;
  }

  VirtualClock clock_;
  Pc pc_{clock_};
  std::optional<VgaFont> font_;
  std::unique_ptr<WindowHost> host_;
};

TEST_F(Window, AKnownScreenIsShownCellForCellInTheFontAndTheVgaColours) {
  VideoMemory& v = pc_.video;
  v.SetCursorVisible(false);
  const std::string bar = "   File  Edit  Play  Samples  Configuration";
  for (int c = 0; c < 80; ++c) v.Set(0, c, {static_cast<uint8_t>(c < int(bar.size()) ? bar[size_t(c)] : ' '), 0x70});
  v.Set(0, 3, {'F', 0x74});
  for (int r = 1; r < 48; ++r)
    for (int c = 0; c < 80; ++c) v.Set(r, c, {0xB0, 0x1F});
  // A framed box holding every code, in colours that go through all 16 foregrounds and 8 backgrounds.
  for (int c = 20; c <= 53; ++c) {
    v.Set(10, c, {0xCD, 0x70});
    v.Set(19, c, {0xCD, 0x70});
  }
  for (int r = 10; r <= 19; ++r) {
    v.Set(r, 20, {static_cast<uint8_t>(r == 10 ? 0xC9 : r == 19 ? 0xC8 : 0xBA), 0x70});
    v.Set(r, 53, {static_cast<uint8_t>(r == 10 ? 0xBB : r == 19 ? 0xBC : 0xBA), 0x70});
  }
  for (int code = 0; code < 256; ++code)
    v.Set(11 + code / 32, 21 + code % 32, {static_cast<uint8_t>(code), static_cast<uint8_t>(code & 0x7F)});
  host_->Present(pc_);

  int w = 0, h = 0;
  std::vector<uint32_t> px = ReadWindow(w, h);
  ASSERT_EQ(w, 1280 + 2 * kBorderX);
  ASSERT_EQ(h, 800 + 2 * kBorderY);
  int wrongCells = 0;
  for (int row = 0; row < 50; ++row)
    for (int col = 0; col < 80; ++col) {
      Cell cell = v.At(row, col);
      const VgaFont::Glyph& g = font_->Of(cell.ch);
      bool same = true;
      for (int y = 0; y < 16 && same; ++y)
        for (int x = 0; x < 16 && same; ++x) {
          bool on = g[size_t(y / 2)] & (0x80 >> (x / 2));
          uint32_t want = kVga[on ? cell.attr & 0x0F : (cell.attr >> 4) & 0x07];
          same = px[size_t((kBorderY + row * 16 + y) * w + kBorderX + col * 16 + x)] == want;
        }
      if (!same && ++wrongCells <= 5) ADD_FAILURE() << "cell row " << row << " col " << col << " code " << int(cell.ch);
    }
  EXPECT_EQ(wrongCells, 0);
  // The border around the screen is black.
  for (int at : {0, w * h - 1, (h / 2) * w + 5, kBorderY * w - 1}) EXPECT_EQ(px[size_t(at)], 0u) << at;
  EXPECT_EQ(host_->Placement(), (Letterbox{2, kBorderX, kBorderY}));
}

TEST(WindowScreen, BlinkCursorAndPointerFollowTheVga) {
  if (!std::filesystem::exists(VgaFont::kDefaultPath)) GTEST_SKIP() << "no console font";
  VgaFont font = VgaFont::Load();
  // Phases: the cursor changes every 8 frames of 70 Hz, blinking characters every 16.
  struct Phase {
    double frames;
    bool blinkOn, cursorOn;
  };
  for (Phase p : {Phase{0, true, true}, Phase{7.9, true, true}, Phase{8.1, true, false}, Phase{16.1, false, true},
                  Phase{24.1, false, false}, Phase{32.1, true, true}}) {
    ScreenLook look = PhasesAt(p.frames / 70.086);
    EXPECT_EQ(look.blinkOn, p.blinkOn) << p.frames;
    EXPECT_EQ(look.cursorOn, p.cursorOn) << p.frames;
  }

  VideoMemory v;
  v.Set(5, 5, {'A', 0x9E});  // blinking yellow on blue
  v.Set(7, 7, {'B', 0x2C});  // under the cursor
  v.Set(2, 3, {'C', 0x1F});  // under the pointer
  v.SetCursor(7, 7);
  auto pixel = [](const std::vector<uint32_t>& px, int row, int col, int y, int x) {
    return px[size_t((row * 8 + y) * 640 + col * 8 + x)];
  };
  auto glyphColour = [&](int code, int y, int x, uint32_t fg, uint32_t bg) {
    return (font.Of(static_cast<uint8_t>(code))[size_t(y)] & (0x80 >> x)) ? fg : bg;
  };
  struct Case {
    bool blinkMode, blinkOn, cursorVisible, cursorOn;
  };
  for (Case c : {Case{true, true, true, true}, Case{true, false, true, false}, Case{false, false, false, true}}) {
    SCOPED_TRACE(testing::Message() << c.blinkMode << c.blinkOn << c.cursorVisible << c.cursorOn);
    v.SetBlinkEnabled(c.blinkMode);
    v.SetCursorVisible(c.cursorVisible);
    ScreenLook look{c.blinkOn, c.cursorOn, 2, 3};
    std::vector<uint32_t> px;
    RenderScreen(v, font, look, px);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // Blinking: hidden in the off phase; with blink off, bit 7 is a bright background.
        uint32_t bg = c.blinkMode ? kVga[1] : kVga[9];
        uint32_t blinker = c.blinkMode && !c.blinkOn ? bg : glyphColour('A', y, x, kVga[14], bg);
        ASSERT_EQ(pixel(px, 5, 5, y, x), blinker) << y << "," << x;
        // The cursor: scan lines 6 and 7 in the cell's foreground colour.
        bool cursor = c.cursorVisible && c.cursorOn && y >= 6;
        ASSERT_EQ(pixel(px, 7, 7, y, x), cursor ? kVga[12] : glyphColour('B', y, x, kVga[12], kVga[2]));
        // The pointer: bright white on blue becomes black on brown.
        ASSERT_EQ(pixel(px, 2, 3, y, x), glyphColour('C', y, x, kVga[0], kVga[6]));
      }
  }
}

TEST(WindowScreen, TheScreenIsScaledByTheLargestWholeFactorAndCentred) {
  struct Case {
    int w, h;
    Letterbox want;
  };
  for (Case c : {Case{640, 400, {1, 0, 0}}, Case{1280, 800, {2, 0, 0}}, Case{1279, 800, {1, 319, 200}},
                 Case{1300, 820, {2, 10, 10}}, Case{2000, 850, {2, 360, 25}}, Case{1920, 1200, {3, 0, 0}}})
    EXPECT_EQ(LetterboxFor(c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST_F(Window, KeysArriveAsTheBiosScanCodesAndCharacters) {
  struct Case {
    const char* what;
    std::vector<SDL_Event> events;
    std::vector<uint16_t> words;
  };
  std::vector<SDL_Event> typed = {Key(SDLK_a, true), Text("a"), Key(SDLK_a, false)};
  std::vector<SDL_Event> shiftA = With(SDLK_LSHIFT, {Key(SDLK_a, true, KMOD_LSHIFT), Text("A"), Key(SDLK_a, false)});
  // With Alt or Ctrl held the key itself counts; text SDL may send with it is not typed.
  std::vector<SDL_Event> altF = With(SDLK_LALT, {Key(SDLK_f, true), Text("f"), Key(SDLK_f, false)});
  const Case cases[] = {
      {"F1", Press(SDLK_F1), {0x3B00}},
      {"F10", Press(SDLK_F10), {0x4400}},
      {"F12", Press(SDLK_F12), {0x8600}},
      {"Shift+F1", With(SDLK_LSHIFT, Press(SDLK_F1)), {0x5400}},
      {"arrows", {Key(SDLK_UP, true), Key(SDLK_DOWN, true), Key(SDLK_LEFT, true), Key(SDLK_RIGHT, true)},
       {0x4800, 0x5000, 0x4B00, 0x4D00}},
      {"Home End PgUp PgDn Ins Del",
       {Key(SDLK_HOME, true), Key(SDLK_END, true), Key(SDLK_PAGEUP, true), Key(SDLK_PAGEDOWN, true),
        Key(SDLK_INSERT, true), Key(SDLK_DELETE, true)},
       {0x4700, 0x4F00, 0x4900, 0x5100, 0x5200, 0x5300}},
      {"Tab", Press(SDLK_TAB), {0x0F09}},
      {"Shift+Tab", With(SDLK_RSHIFT, Press(SDLK_TAB)), {0x0F00}},
      {"Enter and keypad Enter", {Key(SDLK_RETURN, true), Key(SDLK_KP_ENTER, true)}, {0x1C0D, 0x1C0D}},
      {"Esc", Press(SDLK_ESCAPE), {0x011B}},
      {"Backspace", Press(SDLK_BACKSPACE), {0x0E08}},
      {"a typed", typed, {0x1E61}},
      {"A typed with Shift", shiftA, {0x1E41}},
      {"Alt+F", altF, {0x2100}},
      {"Alt+X with the right Alt", With(SDLK_RALT, Press(SDLK_x)), {0x2D00}},
      {"Ctrl+C", With(SDLK_LCTRL, Press(SDLK_c)), {0x2E03}},
      {"typed e acute", {Text("\xC3\xA9")}, {0x0082}},
      {"a burst of text", {Text("ok 1")}, {0x186F, 0x256B, 0x3920, 0x0231}},
      {"keypad 8 without Num Lock", Press(SDLK_KP_8), {0x4800}},
      {"keypad 8 with Num Lock types a digit", {Key(SDLK_KP_8, true, KMOD_NUM), Text("8")}, {0x0938}},
      {"a modifier alone", With(SDLK_LCTRL, {}), {}},
  };
  for (const Case& c : cases) {
    Push(c.events);
    Settle();
    EXPECT_EQ(TakeWords(), c.words) << c.what;
  }
}

TEST_F(Window, TheShiftStateFollowsTheModifierKeys) {
  struct Case {
    const char* what;
    std::vector<SDL_Event> events;
    uint8_t flags, flags2;  // low bits of 0040:0017 and 0040:0018
  };
  const Case cases[] = {
      {"left Alt held", {Key(SDLK_LALT, true)}, 0x08, 0x02},
      {"and released", {Key(SDLK_LALT, false)}, 0x00, 0x00},
      {"right Alt held", {Key(SDLK_RALT, true)}, 0x08, 0x00},
      {"both Alts, the right one let go", {Key(SDLK_LALT, true), Key(SDLK_RALT, false)}, 0x08, 0x02},
      {"all let go", {Key(SDLK_LALT, false)}, 0x00, 0x00},
      {"left Shift", {Key(SDLK_LSHIFT, true)}, 0x02, 0x00},
      {"and right Shift", {Key(SDLK_RSHIFT, true)}, 0x03, 0x00},
      {"right Ctrl too", {Key(SDLK_RCTRL, true)}, 0x07, 0x00},
      {"the window loses the keyboard", {[] {
                                            SDL_Event e{};
                                            e.type = SDL_WINDOWEVENT;
                                            e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
                                            return e;
                                          }()},
       0x00, 0x00},
  };
  for (const Case& c : cases) {
    Push(c.events);
    Settle();
    EXPECT_EQ(pc_.bios.Byte(bios::kKeyboardFlags) & 0x0F, c.flags) << c.what;
    EXPECT_EQ(pc_.bios.Byte(bios::kKeyboardFlags2) & 0x03, c.flags2) << c.what;
  }
  // The menus clear the Alt bit while Alt is held: another modifier does not set it again.
  Push({Key(SDLK_LALT, true)});
  Settle();
  pc_.bios.SetByte(bios::kKeyboardFlags, static_cast<uint8_t>(pc_.bios.Byte(bios::kKeyboardFlags) & ~0x08));
  Push({Key(SDLK_LSHIFT, true)});
  Settle();
  EXPECT_EQ(pc_.bios.Byte(bios::kKeyboardFlags) & 0x0F, 0x02);
}

TEST_F(Window, TheMouseDriverGetsTheCellUnderThePointer) {
  // Window point -> the driver's pixel position (the cell's top left, 8 x 8 per cell).
  struct Case {
    int x, y;
    uint16_t cx, dx;
  };
  for (Case c : {Case{kBorderX, kBorderY, 0, 0}, Case{kBorderX + 15, kBorderY + 15, 0, 0},
                 Case{kBorderX + 16, kBorderY + 16, 8, 8}, Case{kBorderX + 2 * 8 * 79 + 15, kBorderY + 2 * 8 * 49, 632, 392},
                 Case{kBorderX + 2 * 8 * 40 + 1, kBorderY + 2 * 8 * 24 + 3, 320, 192},
                 // On the border around the screen: the nearest cell.
                 Case{0, 0, 0, 0}, Case{1280 + 2 * kBorderX - 1, 800 + 2 * kBorderY - 1, 632, 392}}) {
    Push({MouseAt(SDL_MOUSEMOTION, c.x, c.y)});
    Settle(0.02);
    MouseRegisters r = Mouse(3);
    EXPECT_EQ(r.cx, c.cx) << c.x << "," << c.y;
    EXPECT_EQ(r.dx, c.dx) << c.x << "," << c.y;
  }

  // A click that came in one go is still a press and a release, each where it was made.
  int x = kBorderX + 2 * 8 * 10 + 4, y = kBorderY + 2 * 8 * 3 + 4;  // cell (4, 11)
  Push({MouseAt(SDL_MOUSEBUTTONDOWN, x, y, SDL_BUTTON_LEFT), MouseAt(SDL_MOUSEBUTTONUP, x, y, SDL_BUTTON_LEFT),
        MouseAt(SDL_MOUSEBUTTONDOWN, x + 16, y, SDL_BUTTON_RIGHT)});
  Settle(0.15);
  MouseRegisters presses = Mouse(5, 0), releases = Mouse(6, 0), right = Mouse(5, 1);
  EXPECT_EQ(presses.bx, 1);
  EXPECT_EQ(presses.cx, 80);
  EXPECT_EQ(presses.dx, 24);
  EXPECT_EQ(releases.bx, 1);
  EXPECT_EQ(right.bx, 1);
  EXPECT_EQ(right.cx, 88);
  EXPECT_EQ(Mouse(3).bx, 2);  // the right button is still down

  // A window made larger keeps the screen centred: the pointer still finds its cell.
  SDL_SetWindowSize(host_->Window(), 2000, 1300);  // scale 3 at (40, 50)
  Push({MouseAt(SDL_MOUSEMOTION, 40 + 3 * 8 * 5 + 2, 50 + 3 * 8 * 7 + 23)});
  Settle(0.02);
  MouseRegisters r = Mouse(3);
  EXPECT_EQ(r.cx, 40);
  EXPECT_EQ(r.dx, 56);
}

// SDL_MOUSEWHEEL's y into the driver's wheel count at the cell under the
// pointer: SDL's up (positive) is the driver's up (negative), a flipped
// wheel the other way round; steps that came together wait as one count;
// a wheel turned sideways is nothing.
TEST_F(Window, TheWheelReachesTheDriverAtThePointer) {
  auto wheel = [](int y, int x = 0, Uint32 direction = SDL_MOUSEWHEEL_NORMAL) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.x = x;
    e.wheel.y = y;
    e.wheel.direction = direction;
    return e;
  };
  auto steps = [this] { return static_cast<int8_t>(Mouse(3).bx >> 8); };
  Push({MouseAt(SDL_MOUSEMOTION, kBorderX + 2 * 8 * 30 + 3, kBorderY + 2 * 8 * 12 + 3)});  // cell (13, 31)
  Settle(0.02);
  Push({wheel(1), wheel(2)});
  Settle(0.02);
  MouseRegisters r = Mouse(3);
  EXPECT_EQ(static_cast<int8_t>(r.bx >> 8), -3);
  EXPECT_EQ(r.bx & 0xFF, 0);
  EXPECT_EQ(r.cx, 240);
  EXPECT_EQ(r.dx, 96);
  EXPECT_EQ(steps(), 0);  // read once
  Push({wheel(-1)});
  Settle(0.02);
  EXPECT_EQ(steps(), 1);
  Push({wheel(1, 0, SDL_MOUSEWHEEL_FLIPPED), wheel(0, 2)});
  Settle(0.02);
  EXPECT_EQ(steps(), 1);
  // Behind a click it waits its turn, and the click is still seen.
  const int x = kBorderX + 2 * 8 * 10 + 4, y = kBorderY + 2 * 8 * 3 + 4;  // cell (4, 11)
  Push({MouseAt(SDL_MOUSEBUTTONDOWN, x, y, SDL_BUTTON_LEFT), MouseAt(SDL_MOUSEBUTTONUP, x, y, SDL_BUTTON_LEFT),
        wheel(1)});
  Settle(0.15);
  EXPECT_EQ(Mouse(5, 0).bx, 1);
  EXPECT_EQ(Mouse(6, 0).bx, 1);
  r = Mouse(3);
  EXPECT_EQ(r.bx, 0xFF00);  // up one, no button held
  EXPECT_EQ(r.cx, 80);
}

// Only the cells that look different are drawn again: after one cell changes,
// and at every blink phase, the window still shows the whole screen as a
// fresh drawing of it would, scaled and placed.
TEST_F(Window, CellsDrawnAgainOneByOneAddUpToTheWholeScreen) {
  VideoMemory& v = pc_.video;
  v.SetCursorVisible(false);
  for (int r = 0; r < 50; ++r)
    for (int c = 0; c < 80; ++c) v.Set(r, c, {static_cast<uint8_t>('A' + (r + c) % 26), static_cast<uint8_t>(0x10 + (r * 7 + c) % 0x60)});
  host_->Present(pc_);
  const std::vector<uint32_t> before = host_->Frame();
  v.Set(20, 30, {'#', 0x4E});
  v.Set(20, 31, {'X', 0x9F});  // blinking
  v.Set(49, 79, {'Z', 0xAE});  // blinking, in the last cell
  auto windowMatchesFrame = [&] {
    int w = 0, h = 0;
    std::vector<uint32_t> px = ReadWindow(w, h);
    const std::vector<uint32_t>& f = host_->Frame();
    for (int y = 0; y < 800; ++y)
      for (int x = 0; x < 1280; ++x)
        if (px[size_t((kBorderY + y) * w + kBorderX + x)] != f[size_t((y / 2) * 640 + x / 2)]) return false;
    return true;
  };
  std::vector<uint32_t> on, off;
  ScreenLook look;
  RenderScreen(v, *font_, look, on);
  look.blinkOn = false;
  RenderScreen(v, *font_, look, off);
  int shownOn = 0, shownOff = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
  while (std::chrono::steady_clock::now() < end) {
    host_->Poll(pc_);
    if (host_->Frame() == before) continue;  // the change is not due yet
    const bool isOn = host_->Frame() == on, isOff = host_->Frame() == off;
    ASSERT_TRUE(isOn || isOff);
    if ((isOn && shownOn++ == 0) || (isOff && shownOff++ == 0)) {
      ASSERT_TRUE(windowMatchesFrame());
    }
  }
  EXPECT_GT(shownOn, 0);
  EXPECT_GT(shownOff, 0);
  EXPECT_TRUE(windowMatchesFrame());
}

// The screen the program leaves for File > DOS Shell is in the window while
// the terminal with the interpreter runs, not the menu it was chosen from.
TEST_F(Window, TheScreenLeftForTheShellIsShownAtOnce) {
  test::TempDir dir;
  dir.Write("terminal", "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(::chmod((dir / "terminal").c_str(), 0755), 0);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", dir.Path().c_str(), 1);  // no x-terminal-emulator: TERMINAL is the one
  setenv("TERMINAL", (dir / "terminal").c_str(), 1);
  VideoMemory& v = pc_.video;
  v.SetCursorVisible(false);
  for (int c = 0; c < 80; ++c) v.Set(0, c, {'M', 0x70});
  host_->Present(pc_);
  v.Clear(0x07);
  const std::string message = "Type EXIT to return";
  for (size_t i = 0; i < message.size(); ++i) v.Set(0, static_cast<int>(i), {static_cast<uint8_t>(message[i]), 0x07});
  host_->RunShell(pc_, "/bin/sh", message);
  setenv("PATH", path.c_str(), 1);
  unsetenv("TERMINAL");
  std::vector<uint32_t> shown;
  RenderScreen(v, *font_, ScreenLook{}, shown);
  EXPECT_TRUE(host_->Frame() == shown);
}

// A song playing in the window in real time takes one key a row: Escape typed
// after a hundred keys still ends it within a row, not after a hundred.
TEST_F(Window, EscapeAfterAHundredWaitingKeysStopsPlaybackWithinARow) {
  constexpr double kRow = 6 * 0.02;
  test::ModuleBuilder b;
  b.SetSample(1, "loop", 1000, 0, 64, 0, 1000);
  for (int r = 0; r < 64; r += 4) b.SetCell(0, r, 0, 428, 1, 0, 0);
  b.SetSongLength(2);  // 15 s, if Escape waited behind the keys
  test::TempDir dir;
  dir.Write("TARNWICK.$$$", b.Build());
  RealClock clock;
  Pc pc(clock);
  pc.InstallCard(std::make_unique<UltrasoundCard>([&clock] { return clock.Now(); }, 0x240, 256));
  pc.SetHost(host_.get());
  host_->Attach(pc);
  Tui tui{pc};
  GusDriver gus{pc};
  Song song;
  ViewState view;
  Configuration config;
  PlayingPanes panes{tui, song, config, 0};
  SampleMap sampleMap{};
  WorkingCopy copy{pc.dos, dir / "TARNWICK.$$$"};
  ReadModuleHeader(copy, song);
  const uint16_t port = gus.DetectCardPort();
  ASSERT_NE(port, 0);
  UploadSamples(tui, gus, port, song, copy, sampleMap);

  using Steady = std::chrono::steady_clock;
  Steady::time_point escapeAt{};
  std::thread typist([&escapeAt] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < 100; ++i) {
      SDL_Event e = Text("x");
      SDL_PushEvent(&e);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    escapeAt = Steady::now();
    for (SDL_Event e : Press(SDLK_ESCAPE)) SDL_PushEvent(&e);
  });
  PlaySong(tui, gus, port, song, view, panes, copy, sampleMap);
  const Steady::time_point ended = Steady::now();
  typist.join();
  pc.SetHost(nullptr);
  host_->Attach(pc_);
  EXPECT_LT(std::chrono::duration<double>(ended - escapeAt).count(), kRow + 0.06);
}

// The program itself in the window, driven by SDL events from another thread
// (SDL's event queue takes them from any thread).
class WindowProgram : public Window {
 protected:
  struct Step {
    double pause;  // seconds before the event
    SDL_Event event;
  };
  void Run(std::vector<Step> script) {
    test::TempDir dir;
    pc_.dos.ChangeDirectory(dir.Path());
    dir.Write("TARNWICK.CFG", test::kDefaultConfig);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    script.push_back({0.4, quit});
    std::thread feeder([&script] {
      for (Step& s : script) {
        std::this_thread::sleep_for(std::chrono::duration<double>(s.pause));
        SDL_PushEvent(&s.event);
      }
    });
    EXPECT_THROW(RunProgram(pc_, ""), HostShutdown);  // closing the window ends the run
    feeder.join();
  }
  std::string RowText(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += static_cast<char>(pc_.video.At(row, c).ch);
    return s;
  }
};

TEST_F(WindowProgram, HoldingAltOpensTheMenuBar) {
  Run({{0.5, Key(SDLK_LALT, true)}});
  // "File" highlighted (menu highlight 07h, its hot letter bright), nothing pulled down.
  EXPECT_EQ(RowText(0).substr(0, 43), "   File  Edit  Play  Samples  Configuration");
  EXPECT_EQ(pc_.video.At(0, 4).attr, 0x07);
  EXPECT_EQ(pc_.video.At(0, 3).attr, 0x0F);
  EXPECT_EQ(pc_.video.At(0, 10).attr, 0x70);
  EXPECT_EQ(pc_.video.At(1, 3).ch, 0xB0);
  // And the window shows it: the highlighted title's background is black.
  EXPECT_EQ(host_->Frame()[size_t(4 * 8 + 7 * 640)], kVga[0]);
  EXPECT_EQ(host_->Frame()[size_t(10 * 8 + 7 * 640)], kVga[7]);
}

TEST_F(WindowProgram, AltFOpensTheFileMenuEvenWhenBothKeysComeAtOnce) {
  Run({{0.5, Key(SDLK_LALT, true)}, {0, Key(SDLK_f, true)}, {0, Text("f")}, {0, Key(SDLK_f, false)},
       {0.3, Key(SDLK_LALT, false)}});
  EXPECT_EQ(pc_.video.At(1, 2).ch, 0xDA);  // the pull-down's frame below "File"
  EXPECT_NE(RowText(2).find("New"), std::string::npos) << RowText(2);
  EXPECT_NE(RowText(10).find("Exit"), std::string::npos) << RowText(10);
}

}  // namespace
}  // namespace tw
