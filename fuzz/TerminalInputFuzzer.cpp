// Fuzzes the terminal input decoder with byte streams cut into chunks that
// arrive at varying times: broken escape, mouse and keyboard sequences must
// neither crash it nor let its kept state grow, and every event it gives is
// one the PC can take.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "host/TerminalInput.h"

namespace {

// Reports the broken property and stops, so libFuzzer keeps the input.
#define Check(ok) CheckAt((ok), #ok, __LINE__)
void CheckAt(bool ok, const char* what, int line) {
  if (ok) return;
  std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, line, what);
  std::abort();
}

bool ValidChar(char32_t ch) {
  return ch >= 0x20 && ch <= 0x10FFFF && ch != 0x7F && !(ch >= 0x80 && ch < 0xA0) &&
         !(ch >= 0xD800 && ch <= 0xDFFF);
}

// Checks the events and returns how many there were.
size_t CheckEvents(tw::TerminalInput& input) {
  auto events = input.TakeEvents();
  for (const tw::InputEvent& e : events) {
    if (const auto* k = std::get_if<tw::KeyEvent>(&e)) {
      Check(k->code <= tw::KeyCode::F12);
      if (k->code == tw::KeyCode::Char) Check(ValidChar(k->ch));
    } else if (const auto* m = std::get_if<tw::MouseEvent>(&e)) {
      Check(m->row >= 1 && m->row <= 9999 && m->col >= 1 && m->col <= 9999);
      Check(m->action <= tw::MouseAction::Wheel && m->button <= tw::MouseButton::None);
      if (m->action == tw::MouseAction::Wheel)
        Check(m->button == tw::MouseButton::None && (m->wheel == -1 || m->wheel == 1));
      else if (m->action != tw::MouseAction::Move)
        Check(m->button != tw::MouseButton::None);
    } else if (const auto* c = std::get_if<tw::ControlString>(&e)) {
      Check(c->body.size() <= tw::TerminalInput::kMaxString);
    }
  }
  return events.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  tw::TerminalInput input;
  input.SetEightBitMeta(size % 2 == 1);  // both readings of xterm's eighth-bit Alt
  double now = 0;
  size_t fed = 0, events = 0;
  while (in.remaining_bytes() > 0) {
    // A chunk of bytes, then a pause that may or may not end an escape sequence.
    size_t length = in.ConsumeIntegralInRange<size_t>(1, 200);
    std::string chunk = in.ConsumeBytesAsString(length);
    int pause = in.ConsumeIntegralInRange<int>(0, 3);
    input.Feed(chunk, now);
    fed += chunk.size();
    // A kept control sequence or control string stays within its bound: the
    // string's introducer (two bytes), the string, and the Esc of its end.
    Check(input.PendingBytes() <= std::max(tw::TerminalInput::kMaxSequence, tw::TerminalInput::kMaxString + 3));
    now += pause == 0 ? 0.0 : pause == 1 ? 0.005 : pause == 2 ? tw::TerminalInput::kEscapeTimeout : 1.0;
    input.Flush(now);
    if (pause >= 2) Check(!input.HasPending());
    events += CheckEvents(input);
    // No event without a byte that made it.
    Check(events <= fed);
  }
  input.Flush(now + 1.0);
  Check(!input.HasPending());
  events += CheckEvents(input);
  Check(events <= fed);
  return 0;
}
