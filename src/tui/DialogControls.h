#pragma once
// What the modal dialogs share beyond their boxes: the "< OK >" and
// "< Cancel >" buttons (colours at rest and held, which one the pointer is
// over), waiting for a key or a press, and following a held left button.
#include <functional>
#include <string>

#include "tui/Tui.h"

namespace tw {

struct OkCancelButtons {
  int row;
  int okCol;
  int cancelCol;

  int OkCursorCol() const { return okCol + 2; }  // on the first letter of the caption
  int CancelCursorCol() const { return cancelCol + 2; }
};

enum class ButtonHit { kNone, kOk, kCancel };

// The default button in 7Fh, the other in 70h; Cancel is the default while it has the focus.
void DrawRestingButtons(Pc& pc, const OkCancelButtons& b, bool cancelFocused);
// The held button in 07h, the other in 70h.
void DrawHeldButton(Pc& pc, const OkCancelButtons& b, ButtonHit held);
ButtonHit ButtonAt(const OkCancelButtons& b, int row, int col);

// Polls until a key comes (returned as ReadKey gives it) or, with a mouse, the
// left button is down (returns "").
std::string WaitKeyOrLeftPress(Tui& tui);

// The keys every OK / Cancel dialog shares: Enter accepts (or cancels while
// Cancel has the focus), Esc cancels, Tab and Shift+Tab cycle the focus 1..focusCount.
enum class CommonKey { kNone, kAccept, kCancel, kMoved };
CommonKey HandleCommonKey(const std::string& key, int& focus, int focusCount, int cancelFocus);
// While the left button is held, calls over() with the pointer's text cell
// each time it is read; returns, after the release, the button of the two
// under the cell where the release was reported.
ButtonHit TrackLeftButton(Tui& tui, const OkCancelButtons& buttons, const std::function<void(int row, int col)>& over);

// While the left button is held over a dialog with OK and Cancel: a button the
// pointer comes onto shows held, with the cursor on it (pressed(hit) is told
// first, to move the focus there); leaving it lets it go and the two rest again
// (cancelFocused() picks the default); anywhere else elsewhere(row, col) is
// told. After the release the buttons rest. Returns the button let go over
// while it was held, kNone otherwise.
ButtonHit FollowOkCancel(Tui& tui, const OkCancelButtons& buttons, const std::function<void(ButtonHit hit)>& pressed,
                         const std::function<bool()>& cancelFocused,
                         const std::function<void(int row, int col)>& elsewhere);

}  // namespace tw
