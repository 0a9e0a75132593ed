#include "host/InputQueue.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "platform/Keyboard.h"
#include "platform/MouseDriver.h"

namespace tw {

bool InputQueue::Urgent(const KeyEvent& key) {
  return key.code == KeyCode::Escape || (key.code == KeyCode::Char && key.ctrl && !key.alt &&
                                         (key.ch == U'c' || key.ch == U'C'));
}

void InputQueue::RingOnce() {
  if (!overflowing_ && bell_) bell_();
  overflowing_ = true;
}

namespace {

// The bytes a key adds to a name: its character's in UTF-8.
size_t TextBytes(const KeyEvent& key) {
  if (key.code != KeyCode::Char || key.ch < 0x80) return 1;
  return key.ch < 0x800 ? 2 : key.ch < 0x10000 ? 3 : 4;
}

// Keys that wait at most while the PC takes text: a whole paste and the
// usual bound behind it.
constexpr size_t kMaxWaitingText = InputQueue::kMaxPasteBytes + InputQueue::kMaxWaitingKeys;

}  // namespace

void InputQueue::PasteMark(bool start, double now) {
  // A paste is one burst however its text was split on the way.
  if (start && !pasting_) ++bursts_;
  pasting_ = start;
  pasteLastAt_ = now;
  lastKeyAt_ = start ? now : -1;
  if (start) {
    burstBytes_ = 0;
    burstRefused_ = false;
  }
}

void InputQueue::RefuseBurst(uint64_t burst) {
  std::erase_if(keys_, [burst](const WaitingKey& k) { return k.burst == burst; });
  burstRefused_ = true;
  RingOnce();
}

void InputQueue::AddKey(Keyboard& keyboard, const KeyEvent& key, double now) {
  if (pasting_ && now - pasteLastAt_ > kPasteWait) pasting_ = false;
  if (!pasting_ && now - lastKeyAt_ > kBurstGap) {
    ++bursts_;
    burstBytes_ = 0;
    burstRefused_ = false;
  }
  lastKeyAt_ = now;
  if (pasting_) pasteLastAt_ = now;
  // An Escape glued to the next key (ESC x, read as Alt+x) stops a song as
  // Escape does: behind a full buffer (a program taking a key a row) it must
  // not wait. Elsewhere it keeps its place among the keys typed with it.
  const bool escapeBehindKeys = key.afterEscape && key.alt && keyboard.Full();
  if (Urgent(key) || escapeBehindKeys) {
    // Escape stops a song or a dialog at once however many keys came before it.
    keys_.clear();
    if (auto word = Keyboard::WordFor(key)) keyboard.PushFront(*word);
    pushedFront_ = true;
  } else if (keyboard.Full() && key == lastQueued_.key && lastQueued_.burst != bursts_) {
    // A held key repeating into a full buffer is lost, as on the PC: it must
    // not go on acting after its release.
    RingOnce();
  } else if (textEntry_) {
    // Text: a paste goes whole or not at all.
    burstBytes_ += TextBytes(key);
    if (burstRefused_) return;
    if (burstBytes_ > kMaxPasteBytes || keys_.size() >= kMaxWaitingText) {
      RefuseBurst(bursts_);
      return;
    }
    keys_.push_back({key, now, bursts_});
    lastQueued_ = keys_.back();
  } else if (keys_.size() < kMaxWaitingKeys || keys_.front().burst != bursts_) {
    if (keys_.size() >= kMaxWaitingKeys) DropOldestBurst();
    keys_.push_back({key, now, bursts_});
    lastQueued_ = keys_.back();
  } else {
    RingOnce();
  }
}

namespace {
bool ButtonChange(const MouseEvent& e) { return e.action == MouseAction::Press || e.action == MouseAction::Release; }

// Wheel steps added, as far as one event carries them.
int WheelSum(int a, int b) { return std::clamp(a + b, -kMaxWheelSteps, kMaxWheelSteps); }
}  // namespace

void InputQueue::AddMouse(const MouseEvent& event) {
  // Only where the pointer ends up matters of motion that waits, and of
  // notches of the wheel in a row how far it turned in all.
  if (event.action == MouseAction::Move && !mouse_.empty() && mouse_.back().action == MouseAction::Move) {
    mouse_.back() = event;
    return;
  }
  if (event.action == MouseAction::Wheel && !mouse_.empty() && mouse_.back().action == MouseAction::Wheel) {
    MouseEvent merged = event;
    merged.wheel = WheelSum(mouse_.back().wheel, event.wheel);
    mouse_.back() = merged;
    return;
  }
  mouse_.push_back(event);
  if (event.action != MouseAction::Move) TrimMouse();
}

void InputQueue::TrimMouse() {
  auto changes = static_cast<size_t>(
      std::count_if(mouse_.begin(), mouse_.end(), [](const MouseEvent& e) { return e.action != MouseAction::Move; }));
  while (changes > kMaxWaitingButtons) {
    // The oldest change goes that is not its button's last: every button
    // still ends up as the user left it. A turn of the wheel joins the next
    // one instead, its steps kept as far as one report holds them.
    auto oldest = mouse_.end();
    for (auto it = mouse_.begin(); it != mouse_.end(); ++it) {
      if (it->action == MouseAction::Move) continue;
      const bool wheel = it->action == MouseAction::Wheel;
      const MouseButton b = it->button;
      auto later = std::find_if(it + 1, mouse_.end(), [wheel, b](const MouseEvent& e) {
        return wheel ? e.action == MouseAction::Wheel : ButtonChange(e) && e.button == b;
      });
      if (later != mouse_.end()) {
        if (wheel) later->wheel = WheelSum(it->wheel, later->wheel);
        oldest = it;
        break;
      }
    }
    if (oldest == mouse_.end()) return;
    auto next = mouse_.erase(oldest);
    // Motion on either side of it is now in a row: only where it ended matters.
    if (next != mouse_.begin() && next != mouse_.end() && next->action == MouseAction::Move &&
        std::prev(next)->action == MouseAction::Move)
      mouse_.erase(std::prev(next));
    --changes;
  }
}

bool InputQueue::Deliver(Keyboard& keyboard, MouseDriver& mouse, double now) {
  bool delivered = std::exchange(pushedFront_, false);
  // The program's pace: keys it took from the buffer since the last delivery.
  for (size_t n = keyboard.Count(); n < keysInBuffer_; ++n) taken_.push_back(now);
  if (pasting_ && now - pasteLastAt_ > kPasteWait) pasting_ = false;
  while (!keys_.empty() && !keyboard.Full() && !HeldBack(keys_.front(), now)) {
    keyboard.Press(keys_.front().key);
    lastPressed_ = keys_.front().key;
    keys_.pop_front();
    delivered = true;
  }
  keysInBuffer_ = keyboard.Count();
  while (!taken_.empty() && now - taken_.front() > kPaceWindow) taken_.pop_front();
  TrimKeys(keyboard, now);
  // The spell of dropped keys ends once the program has caught up with all of them.
  if (keys_.empty() && keyboard.Count() == 0) overflowing_ = false;

  while (!mouse_.empty()) {
    const MouseEvent& e = mouse_.front();
    // A button change waits a moment after the one before, so a program that
    // watches the button state sees a press and release that came together as
    // a click, however many polls it makes in between.
    if (ButtonChange(e)) {
      if (lastButtonChange_ >= 0 && now - lastButtonChange_ < kButtonHold) break;
      lastButtonChange_ = now;
    }
    mouse.Deliver(e);
    mouse_.pop_front();
    delivered = true;
  }
  return delivered;
}

// A bracketed paste into a text field waits for its end: only then is it
// known whether it fits.
bool InputQueue::HeldBack(const WaitingKey& key, double now) const {
  return textEntry_ && pasting_ && key.burst == bursts_ && now - pasteLastAt_ <= kPasteWait;
}

void InputQueue::TrimKeys(Keyboard& keyboard, double now) {
  // What a text field is given only fills in a name: it waits whole.
  if (textEntry_) return;
  if (keys_.empty() || now - keys_.front().since <= kKeyWait) return;
  // A program that took keys at this very moment has no measurable pace yet
  // (an infinite one): it keeps them all.
  double room = KeyPace(now) * kMostBusy - static_cast<double>(keyboard.Count());
  size_t keep = room >= static_cast<double>(keys_.size()) ? keys_.size() : room > 0 ? static_cast<size_t>(room) : 0;
  if (keys_.size() <= keep) return;
  // A held key's repeats go first: it acts no longer after its release than
  // the PC's buffer holds.
  KeyEvent before = lastPressed_;
  std::erase_if(keys_, [&before](const WaitingKey& k) { return std::exchange(before, k.key) == k.key; });
  // Of a paste alone its start is kept, as the PC's buffer would have; a key
  // typed after it goes before what is left of it.
  while (keys_.size() > keep) {
    if (keys_.front().burst == keys_.back().burst) {
      keys_.resize(keep);
      break;
    }
    DropOldestBurst();
  }
  RingOnce();
}

// The keys a second the program takes now: from the spacing of its last few
// takes since the oldest waiting key came, and the time since its last take.
// Keys it took quickly before (a name typed in full, then keys refused with a
// beep each) say nothing of the pace of what waits now.
double InputQueue::KeyPace(double now) const {
  if (taken_.empty()) return 0;
  const double from = keys_.empty() ? now : keys_.front().since;
  auto recent = std::find_if(taken_.begin(), taken_.end(), [from](double t) { return t >= from; });
  const size_t n = std::min(static_cast<size_t>(taken_.end() - recent), kPaceTakes);
  double gap = n > 1 ? (taken_.back() - taken_[taken_.size() - n]) / static_cast<double>(n - 1) : 0;
  gap = std::max(gap, now - taken_.back());
  return gap > 0 ? 1.0 / gap : std::numeric_limits<double>::infinity();
}

// What is left of the oldest burst goes, whole.
void InputQueue::DropOldestBurst() {
  const uint64_t burst = keys_.front().burst;
  while (!keys_.empty() && keys_.front().burst == burst) keys_.pop_front();
}

double InputQueue::NextDue(double now) const {
  double due = -1;
  auto until = [&due](double t) { due = due < 0 ? t : std::min(due, t); };
  if (!keys_.empty() && now < keys_.front().since + kKeyWait) until(keys_.front().since + kKeyWait);
  if (pasting_ && !keys_.empty()) until(std::max(now, pasteLastAt_ + kPasteWait));
  if (std::any_of(mouse_.begin(), mouse_.end(), ButtonChange))
    until(std::max(now, lastButtonChange_ + kButtonHold));
  return due;
}

void InputQueue::Clear() {
  keys_.clear();
  mouse_.clear();
}

}  // namespace tw
