// What drawing the main screen costs on the terminal: a full repaint, and the
// small changes most frames are (one cell, one line). Bytes per frame are
// reported as counters, per colour mode: 0 the 16 ANSI colours, 1 the Linux
// console, 2 the 256-colour palette, 3 24-bit colour.
#include <benchmark/benchmark.h>

#include <string>

#include "host/TerminalRenderer.h"
#include "platform/VideoMemory.h"

namespace tw {
namespace {

// The benchmarks cast their mode argument straight to ColourMode, so renumbering the enum would
// report byte counts under the wrong mode; this stops the build instead.
static_assert(static_cast<int>(ColourMode::Ansi16) == 0 && static_cast<int>(ColourMode::LinuxConsole) == 1 &&
              static_cast<int>(ColourMode::Indexed256) == 2 && static_cast<int>(ColourMode::Direct) == 3);

// Puts one byte of s in each cell from col rightwards, with no clipping or wrapping here, so the
// caller must keep the text inside the row.
void Text(VideoMemory& v, int row, int col, const std::string& s, uint8_t attr) {
  for (size_t i = 0; i < s.size(); ++i) v.Set(row, col + static_cast<int>(i), {static_cast<uint8_t>(s[i]), attr});
}

// A frame with a double-line border, a title and lines of text.
void Pane(VideoMemory& v, int top, int left, int bottom, int right, const std::string& title, int lines) {
  const uint8_t a = 0x0F;
  // The box bytes are code page 437 double lines. These runs leave out the corners, which are set
  // after the sides.
  for (int c = left + 1; c < right; ++c) {
    v.Set(top, c, {0xCD, a});
    v.Set(bottom, c, {0xCD, a});
  }
  for (int r = top + 1; r < bottom; ++r) {
    v.Set(r, left, {0xBA, a});
    v.Set(r, right, {0xBA, a});
    for (int c = left + 1; c < right; ++c) v.Set(r, c, {' ', a});
  }
  v.Set(top, left, {0xC9, a});
  v.Set(top, right, {0xBB, a});
  v.Set(bottom, left, {0xC8, a});
  v.Set(bottom, right, {0xBC, a});
  // Overwrites part of the top border, so it has to come after the border is drawn.
  Text(v, top, left + 2, " " + title + " ", a);
  // Stops before the bottom border even when more lines are asked for: top 2 and bottom 20 leave
  // rows 3 to 19, room for exactly 17.
  for (int i = 0; i < lines && top + 1 + i < bottom; ++i) {
    std::string line = std::to_string(i) + "  C-3 01 A0F  E-2 04 000  --- 00 000  G#4 1F C40";
    // Cut to the inner width so that the right border survives: left 1 and right 38 keep 36
    // characters.
    Text(v, top + 1 + i, left + 1, line.substr(0, static_cast<size_t>(right - left - 1)), a);
  }
}

// Fills all 50 rows of 80 columns. The backdrop goes in before the panes, which are drawn over it.
VideoMemory MainScreen() {
  VideoMemory v;
  v.SetBlinkEnabled(false);
  for (int c = 0; c < 80; ++c) v.Set(0, c, {' ', 0x70});
  Text(v, 0, 1, " File  Edit  Play  Options  Help", 0x70);
  for (int r = 1; r <= 47; ++r)
    for (int c = 0; c < 80; ++c) v.Set(r, c, {0xB0, 0x1F});
  Pane(v, 2, 1, 20, 38, "Samples", 17);
  Pane(v, 2, 41, 20, 78, "Sequence", 17);
  Pane(v, 22, 1, 46, 78, "Pattern 00", 23);
  for (int r = 48; r <= 49; ++r)
    for (int c = 0; c < 80; ++c) v.Set(r, c, {' ', 0x1E});
  Text(v, 48, 1, "Song: demo.mod   Pattern 00/12   Row 00   Speed 6   Tempo 125", 0x1E);
  Text(v, 49, 1, "Channels 4   Samples 31   Free memory 512K", 0x1E);
  v.SetCursorVisible(false);
  return v;
}

void BM_FullRepaint(benchmark::State& state) {
  VideoMemory v = MainScreen();
  TerminalRenderer r(static_cast<ColourMode>(state.range(0)));
  std::string out;
  for (auto _ : state) {
    // Asked for before every render, since the screen itself doesn't change between passes.
    r.FullRepaint();
    out.clear();
    r.RenderInto(v, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  // Multiplying the last frame's size by the passes works because each pass repaints the same
  // screen.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_FullRepaint)->DenseRange(0, 3)->ArgName("mode");

void BM_OneCellChange(benchmark::State& state) {
  VideoMemory v = MainScreen();
  TerminalRenderer r(static_cast<ColourMode>(state.range(0)));
  std::string out;
  // Sends the first picture outside the timed loop, so that the loop measures only the changes.
  r.RenderInto(v, out);
  size_t bytes = 0;
  uint8_t digit = 0;
  for (auto _ : state) {
    v.Set(48, 50, {static_cast<uint8_t>('0' + digit), 0x1E});  // the row counter ticks
    // After 9 comes 0, so the cell differs from the previous frame on every pass.
    digit = static_cast<uint8_t>((digit + 1) % 10);
    out.clear();
    r.RenderInto(v, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OneCellChange)->DenseRange(0, 3)->ArgName("mode");

void BM_OneLineChange(benchmark::State& state) {
  VideoMemory v = MainScreen();
  TerminalRenderer r(static_cast<ColourMode>(state.range(0)));
  std::string out;
  r.RenderInto(v, out);
  size_t bytes = 0;
  bool highlight = false;
  for (auto _ : state) {
    // The highlighted pattern row moves: one line of the pane changes colour.
    highlight = !highlight;
    // Columns 2 to 77 are the pattern pane's 76 inner cells; its borders at 1 and 78 keep their
    // colour. The characters stay and only the attribute alternates, starting with 0x70 because
    // the pane was drawn in 0x0F.
    for (int c = 2; c < 78; ++c) {
      Cell cell = v.At(34, c);
      v.Set(34, c, {cell.ch, static_cast<uint8_t>(highlight ? 0x70 : 0x0F)});
    }
    out.clear();
    r.RenderInto(v, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OneLineChange)->DenseRange(0, 3)->ArgName("mode");

// The baseline for the two change benchmarks: the same render call with nothing altered since the
// last frame, in the renderer's default mode only.
void BM_NoChange(benchmark::State& state) {
  VideoMemory v = MainScreen();
  TerminalRenderer r;
  std::string out;
  r.RenderInto(v, out);
  for (auto _ : state) {
    out.clear();
    r.RenderInto(v, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_NoChange);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
