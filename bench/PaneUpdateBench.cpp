// Bytes the terminal receives when the Patterns pane's cursor moves one row
// and when the view scrolls one line, against a full repaint of the screen.
// The renderer gets the screen's scrolls, as the terminal host gives them; the
// scroll is measured with left/right margins (the pane's scroll is replayed on
// the terminal) and without (only the comparison of cells); the cursor move
// and the full repaint per colour mode (0 the 16 ANSI colours, 1 the Linux
// console, 2 the 256-colour palette, 3 24-bit colour).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "model/Configuration.h"
#include "model/ModuleFile.h"
#include "model/Song.h"
#include "editors/InfoPanel.h"
#include "editors/PaneLayout.h"
#include "editors/PatternPane.h"
#include "host/TerminalRenderer.h"
#include "platform/Pc.h"
#include "model/NoteTable.h"

namespace tw {
namespace {

// The main screen with a real module when one is at hand, else one pattern
// dense with notes, so that neighbouring rows differ as in music.
struct MainScreen {
  VirtualClock clock;
  Pc pc{clock};
  Tui tui{pc};
  Configuration config;
  Song song;
  ViewState view;
  TerminalRenderer renderer;
  std::string modulePath;

  explicit MainScreen(bool margins = true, ColourMode mode = ColourMode::Ansi16) : renderer(mode) {
    renderer.SetLeftRightMargins(margins);
    NewSong(song);
    std::filesystem::path mod = std::filesystem::path(TARNWICK_MODS_DIR) / "area1-game.mod";
    if (std::filesystem::exists(mod)) {
      modulePath = mod.string();
      WorkingCopy copy(pc.dos, modulePath);
      ReadModuleHeader(copy, song);
      LoadPatternRows(copy, song.layout, 0, song.patternRows, 0);
    } else {
      std::vector<uint8_t> block(1024);
      for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>((i * 37 + i / 16) & 0xFF);
      for (int r = 0; r < 64; ++r) {
        std::string& row = song.patternRows[static_cast<size_t>(r)];
        row.assign(46, ' ');
        FormatPatternRow(block, row, r, 4, 0);
      }
    }
    DrawMainScreen(tui, config.colors);
    ShowSongInfo(tui, song, config.colors);
    DrawPaneWindows(tui, config);
    RedrawPanes(tui, song, view, config);
    Frame();
  }

  // Shows pattern p with the cursor on row 36 of the first window.
  void ShowPattern(int p) {
    if (!modulePath.empty()) LoadPatternRows(WorkingCopy(pc.dos, modulePath), song.layout, static_cast<int16_t>(p), song.patternRows, 0);
    view.currentPattern = static_cast<int16_t>(p);
    view.cursorRow = 36;
    view.topRow = 0;
    DrawPatternRows(tui, song.patternRows, config.panes[kPatternsPane], 36, 0, -1, -1, view.currentPattern);
    Frame();
  }

  size_t Frame() { return renderer.Render(pc.video, pc.video.TakeScrolls()).size(); }

  size_t FullRepaintBytes() {
    renderer.FullRepaint();
    return Frame();
  }

  // Moves the cursor as a Down or Up key does and returns the bytes sent.
  size_t Move(int cursor, int top) {
    int16_t previousCursor = view.cursorRow, previousTop = view.topRow;
    view.cursorRow = static_cast<int16_t>(cursor);
    view.topRow = static_cast<int16_t>(top);
    DrawPatternRows(tui, song.patternRows, config.panes[kPatternsPane], view.cursorRow, view.topRow, previousCursor,
                    previousTop, view.currentPattern);
    return Frame();
  }
};

void Report(benchmark::State& state, size_t bytes, size_t moves, size_t full) {
  double perMove = moves ? static_cast<double>(bytes) / static_cast<double>(moves) : 0;
  state.counters["bytes_per_move"] = perMove;
  state.counters["full_repaint_bytes"] = static_cast<double>(full);
  state.counters["share_of_full"] = perMove / static_cast<double>(full);
}

// The bar goes down one row and back inside the window: no line scrolls.
void BM_CursorMoveInsideWindow(benchmark::State& state) {
  MainScreen s(true, static_cast<ColourMode>(state.range(0)));
  size_t full = s.FullRepaintBytes();
  size_t bytes = 0, moves = 0;
  for (auto _ : state) {
    bytes += s.Move(6, 0);
    bytes += s.Move(5, 0);
    moves += 2;
  }
  Report(state, bytes, moves, full);
}
BENCHMARK(BM_CursorMoveInsideWindow)->ArgName("mode")->DenseRange(0, 3);

// Down from the window's last line, 27 times from row 36 to row 63, in every
// pattern of the song: each step scrolls the view by one line. Argument 1:
// the terminal takes left/right margins; 0: it does not.
void BM_OneLineScroll(benchmark::State& state) {
  MainScreen s(state.range(0) != 0);
  size_t full = s.FullRepaintBytes();
  size_t bytes = 0, moves = 0, worst = 0;
  for (auto _ : state) {
    for (int p = 0; p < s.song.patternCount; ++p) {
      state.PauseTiming();
      s.ShowPattern(p);
      state.ResumeTiming();
      for (int row = 37; row <= 63; ++row) {
        size_t b = s.Move(row, row - 36);
        bytes += b;
        worst = std::max(worst, b);
        ++moves;
      }
    }
  }
  Report(state, bytes, moves, full);
  state.counters["worst_move_bytes"] = static_cast<double>(worst);
}
BENCHMARK(BM_OneLineScroll)->ArgName("margins")->Arg(1)->Arg(0);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
