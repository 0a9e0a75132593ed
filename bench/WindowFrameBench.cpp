// What the window costs: drawing one whole frame of the text screen, and the
// time from a key event to the frame that shows its effect (SDL's offscreen
// video driver, so without a display server's share).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "host/WindowHost.h"
#include "platform/Pc.h"

namespace tw {
namespace {

void BM_RenderFrame(benchmark::State& state) {
  if (!std::filesystem::exists(VgaFont::kDefaultPath)) {
    state.SkipWithError("no console font");
    return;
  }
  VgaFont font = VgaFont::Load();
  VideoMemory v;
  for (int r = 0; r < 50; ++r)
    for (int c = 0; c < 80; ++c) v.Set(r, c, {static_cast<uint8_t>(r * 80 + c), static_cast<uint8_t>(r * 3 + c)});
  std::vector<uint32_t> pixels;
  for (auto _ : state) {
    RenderScreen(v, font, ScreenLook{}, pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMicrosecond);

// Whether the window's last frame shows ch in white on black in the top left cell.
bool Shows(const WindowHost& host, const VgaFont& font, uint8_t ch) {
  const VgaFont::Glyph& g = font.Of(ch);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (host.Frame()[static_cast<size_t>(y * vga::kWidth + x)] != ((g[size_t(y)] & (0x80 >> x)) ? 0xFFFFFFu : 0u))
        return false;
  return true;
}

// Each iteration: a key arrives as an SDL event; the program, polling as it
// does, takes it from the BIOS buffer and writes a cell; the time runs until
// the window has drawn that cell. Keys come faster than the display's rate
// here, so most of it is the wait for the next frame.
void BM_KeyToFrame(benchmark::State& state) {
  if (!std::filesystem::exists(VgaFont::kDefaultPath)) {
    state.SkipWithError("no console font");
    return;
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  VgaFont font = VgaFont::Load();
  RealClock clock;
  Pc pc(clock);
  WindowHost host(font, {});
  host.Start();
  pc.SetHost(&host);
  host.Attach(pc);
  pc.video.SetCursorVisible(false);  // its blinking would hide the cell half the time
  host.Present(pc);                  // the first frame of a window costs more (buffers made)
  uint8_t ch = 'A';
  for (auto _ : state) {
    ch = ch == 'A' ? 'B' : 'A';
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_F1;
    SDL_PushEvent(&e);
    bool written = false;
    while (!written || !Shows(host, font, ch)) {
      pc.Poll();
      if (!written && pc.keyboard.Pop()) {
        pc.video.Set(0, 0, {ch, 0x0F});
        written = true;
      }
    }
  }
  pc.SetHost(nullptr);
}
BENCHMARK(BM_KeyToFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Drawing a frame and showing it in the window, at scale 2.
void BM_Present(benchmark::State& state) {
  if (!std::filesystem::exists(VgaFont::kDefaultPath)) {
    state.SkipWithError("no console font");
    return;
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  RealClock clock;
  Pc pc(clock);
  WindowHost host(VgaFont::Load(), {});
  host.Start();
  SDL_SetWindowSize(host.Window(), 1280, 800);
  for (auto _ : state) host.Present(pc);
}
BENCHMARK(BM_Present)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
