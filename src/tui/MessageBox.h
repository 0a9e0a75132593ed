#pragma once
// One-line messages and questions in the status box. A message stays until a
// key (or, where it says so, a click); a question takes Y or N and refuses
// other keys with the dialog beep, Esc as the question allows.
#include <string>

#include "tui/Tui.h"

namespace tw {

enum class MessageEnds { kOnKey, kOnKeyOrClick };
void ShowMessage(Tui& tui, const std::string& message, MessageEnds ends = MessageEnds::kOnKeyOrClick);

enum class Answer { Yes, No, Back };
// What Esc does to a question: answers No, goes back, or is refused like any other key.
enum class EscapeKey { kMeansNo, kGoesBack, kRefused };
Answer AskInMessageBox(Tui& tui, const std::string& question, EscapeKey escape);
// A question Esc answers with No; true for Y.
bool AskYesNo(Tui& tui, const std::string& question);

}  // namespace tw
