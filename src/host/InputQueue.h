#pragma once
// What waits between a host and the PC, the same for the terminal and the
// window: keys waiting for room in the PC's 15-key buffer and mouse button
// changes waiting their turn. Both are bounded by the program's pace, so that
// nothing typed or clicked acts long after it was made:
//  - Escape and Ctrl+C go before every waiting key (they cancel);
//  - as many keys wait as the program, at the pace it has been taking them,
//    gets through in about a second; a held key's repeats into a full buffer
//    are dropped, and a spell of dropped keys rings one bell;
//  - mouse button changes go one every kButtonHold (a press and release that
//    came together are still seen as a click); motion merges; at most a
//    second's worth of changes wait, and each button's last change is kept,
//    so a button never stays down after its release;
//  - wheel steps go in their place among them, with no wait of their own:
//    steps in a row merge into one count, and where too many changes wait
//    the oldest turn of the wheel joins the next; a count stays within what
//    the driver reports in one call (kMaxWheelSteps).
// No I/O and no clock: every call takes the time it happens at (seconds).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

#include "platform/HostEvents.h"

namespace tw {

class Keyboard;
class MouseDriver;

class InputQueue {
 public:
  // Keys the host holds at most, whatever the pace.
  static constexpr size_t kMaxWaitingKeys = 256;
  // Keys less than this apart came in one go (a paste; a held key's repeats
  // are further apart): the oldest such burst is dropped first.
  static constexpr double kBurstGap = 0.005;
  // A key waits this long for the program's pace before anything is dropped.
  static constexpr double kKeyWait = 0.1;
  // The pace comes from the program's last kPaceTakes takes within kPaceWindow.
  static constexpr double kPaceWindow = 0.5;
  static constexpr size_t kPaceTakes = 5;
  // What waits is what the program gets through in this long.
  static constexpr double kMostBusy = 1.0;
  // A mouse button change stays this long before the next one is delivered.
  static constexpr double kButtonHold = 0.03;
  // The longest paste (UTF-8 bytes of its text) a text field takes whole: a path.
  static constexpr size_t kMaxPasteBytes = 4096;
  // A bracketed paste whose end mark has not come this long after its last
  // key counts as ended.
  static constexpr double kPasteWait = 0.5;
  // Button changes that wait at most: a second's worth at one per kButtonHold.
  static constexpr size_t kMaxWaitingButtons = static_cast<size_t>(kMostBusy / kButtonHold);

  // bell rings once for each spell of dropped keys.
  explicit InputQueue(std::function<void()> bell = {}) : bell_(std::move(bell)) {}

  // A key came at now. The keyboard is the PC's: a key that cancels goes
  // straight to the front of its buffer.
  void AddKey(Keyboard& keyboard, const KeyEvent& key, double now);
  // The terminal's bracketed paste began (start) or ended at now.
  void PasteMark(bool start, double now);
  // Whether the PC takes keys as text now (a name field has the focus).
  void SetTextEntry(bool on) { textEntry_ = on; }
  // A mouse report came (in cells of the PC's screen).
  void AddMouse(const MouseEvent& event);
  // Gives the PC what it has room for at now; whether anything went in.
  bool Deliver(Keyboard& keyboard, MouseDriver& mouse, double now);

  // When a Deliver without new input next has something to do (a key's wait
  // for the pace ends, a button change's turn comes), or -1 for nothing.
  double NextDue(double now) const;
  size_t WaitingKeys() const { return keys_.size(); }
  size_t WaitingMouse() const { return mouse_.size(); }
  // Forgets what waits (input the program could not see when it was made).
  void Clear();

  // Whether a key cancels (Escape, Ctrl+C): it goes before any key waiting.
  static bool Urgent(const KeyEvent& key);

 private:
  struct WaitingKey {
    KeyEvent key;
    double since;
    uint64_t burst;  // keys that came in one go share one
  };
  void TrimKeys(Keyboard& keyboard, double now);
  bool HeldBack(const WaitingKey& key, double now) const;
  void RefuseBurst(uint64_t burst);
  void TrimMouse();
  void DropOldestBurst();
  double KeyPace(double now) const;
  void RingOnce();

  std::function<void()> bell_;
  std::deque<WaitingKey> keys_;       // keys waiting for room in the PC's buffer
  std::deque<double> taken_;          // when the program took keys from the buffer, lately
  size_t keysInBuffer_ = 0;           // in the PC's buffer after the last delivery
  KeyEvent lastPressed_;              // the key that last went into the PC's buffer
  WaitingKey lastQueued_{{}, -1, 0};  // and the last that came to wait for it
  uint64_t bursts_ = 0;
  double lastKeyAt_ = -1;
  bool overflowing_ = false;          // keys are being dropped (one bell for the spell)
  bool pushedFront_ = false;          // a key that cancels went in since the last delivery
  bool textEntry_ = false;            // the PC takes keys as text
  size_t burstBytes_ = 0;             // text of the burst keys now come in
  bool burstRefused_ = false;         // and whether it was refused (the rest of it goes too)
  bool pasting_ = false;              // between a bracketed paste's marks
  double pasteLastAt_ = -1;           // when its last key came

  std::deque<MouseEvent> mouse_;      // reports not yet given to the driver
  double lastButtonChange_ = -1;
};

}  // namespace tw
