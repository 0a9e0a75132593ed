// Fuzzes the host's input path: terminal bytes go through the real decoder
// and the terminal host's delivery (its key back-pressure and its spacing of
// button changes) into a PC whose program reads the keyboard and the mouse as
// the menus and dialogs do: single key reads, waits for a key or a button,
// waits for a button's release, tick waits, the pull-down menus, the file
// dialog and the colour dialog. One input is:
//   byte 0     how many bytes of program steps follow (each picks a reader)
//   the steps
//   the rest   terminal bytes; FF n lets n x 10 ms pass before the next byte
// When the bytes are all sent, the user lets go of every button and presses
// Escape now and then. The invariant: input never stops being delivered, so
// the program comes to the end of its steps with nothing left in the host's
// queue, within a bound on virtual time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "host/TerminalHost.h"
#include "platform/Clock.h"
#include "platform/HostLink.h"
#include "platform/Pc.h"
#include "settings/ScreenColours.h"
#include "tui/FileDialog.h"
#include "tui/Input.h"
#include "tui/PullDownMenu.h"
#include "tui/Tui.h"

using tw::fuzz::CheckAt;

namespace {

constexpr uint8_t kPauseByte = 0xFF;
constexpr double kPauseStep = 0.01;
constexpr double kPollStep = 0.0005;       // virtual time one poll lets pass
constexpr double kEndingInterval = 0.25;   // between the ending's Escapes
constexpr double kMaxEndingSeconds = 30;   // after the last byte, to finish
constexpr size_t kMaxSteps = 24;

// Hands the script's bytes to the terminal host as they fall due, one read a
// poll, and then the ending; ends the run when the bound is passed.
class ScriptedTerminal final : public tw::HostLink {
 public:
  ScriptedTerminal(tw::VirtualClock& clock, const std::string& bytes) : clock_(clock) {
    double at = 0;
    std::string chunk;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (static_cast<uint8_t>(bytes[i]) == kPauseByte) {
        if (!chunk.empty()) reads_.push_back({at, std::move(chunk)});
        chunk.clear();
        at += kPauseStep * (i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[++i]) : 1);
      } else {
        chunk += bytes[i];
        // A terminal read gives at most a few dozen bytes at once here.
        if (chunk.size() == 48) {
          reads_.push_back({at, std::move(chunk)});
          chunk.clear();
        }
      }
    }
    if (!chunk.empty()) reads_.push_back({at, std::move(chunk)});
    scriptEnd_ = at;
  }

  void Poll(tw::Pc& pc) override {
    clock_.Advance(kPollStep);
    double now = clock_.Now();
    std::string bytes;
    if (next_ < reads_.size()) {
      if (reads_[next_].at <= now) bytes = reads_[next_++].bytes;
    } else if (now >= nextEnding_) {
      // Every button up, then Escape on its own (it resolves on the timeout).
      bytes = "\x1b[<0;1;1m\x1b[<1;1;1m\x1b[<2;1;1m";
      if (endings_++ % 2 == 1) bytes = "\x1b";
      nextEnding_ = now + kEndingInterval;
    }
    terminal_.FeedInput(pc, bytes, now);
    if (next_ >= reads_.size() && now > scriptEnd_ + kMaxEndingSeconds) {
      std::fprintf(stderr, "input stopped being delivered: %zu events still queued after %.1f s\n",
                   terminal_.QueuedInput(), kMaxEndingSeconds);
      std::abort();
    }
  }
  void Present(tw::Pc&) override {}
  void Bell() override {}
  int RunShell(tw::Pc&, const std::string&, const std::string&) override { return -1; }

  // Delivers what is left after the program is done.
  bool Drained(tw::Pc& pc) {
    for (int i = 0; i < 200 && terminal_.QueuedInput() > 0; ++i) {
      clock_.Advance(0.01);
      terminal_.FeedInput(pc, "", clock_.Now());
      while (pc.keyboard.Pop()) {
      }
    }
    return terminal_.QueuedInput() == 0;
  }
  bool AllSent() const { return next_ >= reads_.size(); }
  void Attach(tw::Pc& pc) { terminal_.Attach(pc); }

 private:
  struct Read {
    double at;
    std::string bytes;
  };
  tw::VirtualClock& clock_;
  tw::TerminalHost terminal_{tw::TerminalEnvironment{"xterm-256color", "", ""}};
  std::vector<Read> reads_;
  size_t next_ = 0;
  double scriptEnd_ = 0, nextEnding_ = 0;
  unsigned endings_ = 0;
};

// The directory the file dialog lists, the same for every input.
void EnterListedDirectory() {
  static const tw::fuzz::ScratchDir dir("tarnwick-input-fuzz");
  static const bool made = [] {
    std::filesystem::create_directories(dir.path() / "SONGS");
    for (const char* name : {"A.MOD", "B.MOD", "SONGS/C.MOD"}) std::ofstream(dir.path() / name) << "x";
    return true;
  }();
  (void)made;
  std::filesystem::current_path(dir.path());
}

// One way of reading input, as some part of the program does it.
void Step(tw::Tui& tui, uint8_t kind, tw::MenuTable& menus) {
  tw::Pc& pc = tui.pc;
  switch (kind % 10) {
    case 0: tw::ReadKey(pc); break;
    case 1: tw::WaitKeyOrMouse(tui, 1 + kind / 10 % 4); break;
    case 2:  // the file dialog's wait for the button to go up
      while (tw::MouseButtons(tui).left) {
      }
      break;
    case 3: {
      int row = 0, col = 0, count = 0;
      tw::MouseGetPos(tui, row, col, tw::MouseUnits::kCells);
      tw::MousePressInfo(tui, 0, count, row, col, tw::MouseUnits::kCells);
      tw::MouseReleaseInfo(tui, 0, count, row, col, tw::MouseUnits::kCells);
      break;
    }
    case 4: tw::WaitTicks(pc, 1 + kind / 10 % 3); break;
    case 5: tw::FlushKeyboard(pc); break;
    case 6: {
      int16_t menu = 1, item = -1;
      tw::PullDownMenu(tui, "   File  Edit  Play  Samples  Configuration", tw::MenuColours{}, menus,
                       tw::PullDownOptions{}, menu, item);
      break;
    }
    case 7: {
      std::string name;
      tw::FileDialog(tui, name, kind / 10 % 2 ? tw::FileDialogMode::kOpen : tw::FileDialogMode::kSaveAs);
      break;
    }
    case 8: {
      tw::ColorScheme colours{};
      tw::ScreenColoursDialog(tui, colours);
      break;
    }
    default: tw::WaitKey(pc); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t steps = std::min<size_t>({data[0], size - 1, kMaxSteps});
  std::vector<uint8_t> kinds(data + 1, data + 1 + steps);
  std::string bytes(reinterpret_cast<const char*>(data + 1 + steps), size - 1 - steps);
  EnterListedDirectory();

  tw::VirtualClock clock;
  tw::Pc pc(clock);
  ScriptedTerminal terminal(clock, bytes);
  pc.SetHost(&terminal);
  terminal.Attach(pc);
  tw::Tui tui(pc);
  tui.mousePresent = true;
  static tw::MenuTable menus = tw::ReadMenuTable(tw::kMenuTableLines);
  tw::MenuTable table = menus;
  for (uint8_t kind : kinds) Step(tui, kind, table);
  // Whatever the program left unread is still delivered once it stops reading.
  Check(terminal.Drained(pc));
  pc.SetHost(nullptr);
  return 0;
}
