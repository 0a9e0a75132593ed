#pragma once
// Turns the emulated text screen into terminal output: each code page 437 byte
// as its Unicode glyph in UTF-8, PC attributes as SGR colours, the BIOS cursor.
// Keeps the frame last sent and sends only what changed since; scrolls of the
// screen become terminal scrolls, so the lines they move need not be sent.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "host/TerminalColours.h"
#include "platform/VideoMemory.h"

namespace tw {

class TerminalRenderer {
 public:
  explicit TerminalRenderer(ColourMode mode = ColourMode::Ansi16);

  // The bytes that bring the terminal from the last frame to this one (empty
  // when nothing changed). The caller writes them in one go. scrolls are the
  // video's scrolls since the last frame (VideoMemory::TakeScrolls), replayed
  // on the terminal first; any of them may be left out without harm.
  std::string Render(const VideoMemory& video, std::span<const ScrollOp> scrolls = {});
  // The same, appended to out.
  void RenderInto(const VideoMemory& video, std::string& out, std::span<const ScrollOp> scrolls = {});

  // Whether the terminal takes left and right margins (DECLRMM, DECSLRM), so
  // that scrolls narrower than the screen can be replayed too.
  void SetLeftRightMargins(bool on) { leftRightMargins_ = on; }
  bool LeftRightMargins() const { return leftRightMargins_; }

  // The next frame redraws every cell (the terminal's contents are unknown).
  void FullRepaint() { valid_ = false; }

  // A terminal found to have more colours than first thought: the next frame
  // is drawn whole in them.
  void SetColourMode(ColourMode mode);
  ColourMode Mode() const { return mode_; }

 private:
  struct Glyph {
    char bytes[4];
    uint8_t size;
  };
  struct Look {
    int fg, bg, blink;
  };
  // The frame being drawn.
  struct Frame {
    const uint8_t* cells = nullptr;  // the video's (character, attribute) bytes
    bool blinkMode = true;
    bool full = false;          // every cell is drawn, on a cleared screen
    bool blinkChanged = false;  // since the last frame: every blinking cell is drawn
  };
  // The colours a cell is drawn in: its own, but for the pairs the 16 ANSI
  // colours would blur.
  Look ShownLook(uint8_t attr, bool blinkMode) const;
  void SetAttribute(uint8_t attr, bool blinkMode, bool blank, std::string& out);
  void AppendColour(int pcColour, bool background, std::string& out) const;
  void AppendGlyph(uint8_t ch, std::string& out) const;
  static void MoveTo(int row, int col, std::string& out);
  void HideCursor(std::string& out);
  void ShowCursor(std::string& out);

  // The phases of a frame, in order.
  // Replays the scrolls the terminal can make; whether any was.
  bool ReplayScrolls(std::span<const ScrollOp> scrolls, std::string& out);
  bool CanReplay(const ScrollOp& op) const;
  void ReplayScroll(const ScrollOp& op, std::string& out);
  void ScrollCopy(const ScrollOp& op);  // the scroll on last_ and stale_
  void StartFullFrame(std::string& out);
  void DrawChangedCells(const Frame& frame, std::string& out);
  // Brings the terminal's cursor to (row, col) of the row rowCells holds.
  void CursorToCell(const uint8_t* rowCells, int row, int col, bool blinkMode, std::string& out);
  // Whether the cells from the cursor to col are short and look as they
  // would in the current colours, so that writing them again moves there.
  bool GapRewritable(const uint8_t* rowCells, int col, bool blinkMode) const;
  void PlaceCursor(const VideoMemory& video, std::string& out);
  void Remember(const Frame& frame, bool replayed);

  ColourMode mode_;
  std::array<Glyph, 256> glyphs_{};
  std::array<uint8_t, VideoMemory::kBytes> last_{};
  bool valid_ = false;
  // Cells of last_ whose terminal contents are unknown (lines a scroll
  // brought in), per cell and per row.
  std::array<bool, VideoMemory::kRows * VideoMemory::kColumns> stale_{};
  std::array<bool, VideoMemory::kRows> staleRow_{};
  bool leftRightMargins_ = false;
  bool lastBlink_ = true;
  // What the terminal currently has: SGR state (-1 unknown), cursor.
  int termFg_ = -1, termBg_ = -1, termBlink_ = -1;
  int termRow_ = -1, termCol_ = -1;
  bool termCursorShown_ = false;
};

}  // namespace tw
