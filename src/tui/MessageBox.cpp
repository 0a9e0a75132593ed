/*
 * Puts a line of text in a status box and waits for the user's reaction. ShowMessage and
 * AskInMessageBox both call Prepare first and then keep a StatusBoxScope alive for the whole wait;
 * AskYesNo reduces the answer to a bool.
 */
#include "tui/MessageBox.h"

#include <cctype>

#include "tui/DialogBoxes.h"
#include "tui/DialogControls.h"
#include "tui/Input.h"
#include "tui/ScreenPrimitives.h"

namespace tw {

namespace {
// The box takes the keyboard from whatever was typed ahead; no text cursor shows over it.
void Prepare(Tui& tui) {
  PlaceCursor(tui.pc, 1, 1, false);
  FlushKeyboard(tui.pc);
}
}  // namespace

void ShowMessage(Tui& tui, const std::string& message, MessageEnds ends) {
  Prepare(tui);
  StatusBoxScope box(tui, message);
  if (ends == MessageEnds::kOnKey) {
    while (ReadKey(tui.pc).empty()) {
    }
    return;
  }
  // An empty string means a left press ended the wait; its release is awaited so that the click
  // does not reach what runs next.
  if (WaitKeyOrLeftPress(tui).empty())
    while (tui.mousePresent && MouseButtons(tui).left) {
    }
}

Answer AskInMessageBox(Tui& tui, const std::string& question, EscapeKey escape) {
  Prepare(tui);
  StatusBoxScope box(tui, question);
  for (;;) {
    const std::string key = ReadKey(tui.pc);
    if (key.empty()) continue;
    // An extended key has two characters and becomes 0, which matches no answer and beeps.
    const char c = key.size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))) : 0;
    if (c == 'Y') return Answer::Yes;
    if (c == 'N') return Answer::No;
    if (c == keys::kEscape && escape == EscapeKey::kMeansNo) return Answer::No;
    if (c == keys::kEscape && escape == EscapeKey::kGoesBack) return Answer::Back;
    DialogBeep(tui.pc);
  }
}

bool AskYesNo(Tui& tui, const std::string& question) {
  return AskInMessageBox(tui, question, EscapeKey::kMeansNo) == Answer::Yes;
}

}  // namespace tw
