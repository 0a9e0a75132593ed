#include "tui/MessageBox.h"

#include <cctype>

#include "tui/DialogBoxes.h"
#include "tui/DialogControls.h"
#include "tui/Input.h"

namespace tw {

void ShowMessage(Tui& tui, const std::string& message) {
  FlushKeyboard(tui.pc);
  StatusBoxScope box(tui, message);
  if (WaitKeyOrLeftPress(tui).empty())
    while (tui.mousePresent && MouseButtons(tui).left) {
    }
}

bool AskYesNo(Tui& tui, const std::string& question) {
  FlushKeyboard(tui.pc);
  StatusBoxScope box(tui, question);
  for (;;) {
    std::string key = ReadKey(tui.pc);
    if (key.empty()) continue;
    const char c = key.size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))) : 0;
    if (c == 'Y') return true;
    if (c == 'N' || c == keys::kEscape) return false;
    DialogBeep(tui.pc);
  }
}

}  // namespace tw
