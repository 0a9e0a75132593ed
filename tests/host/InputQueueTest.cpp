// The keys and mouse reports waiting between a host and the PC, on their own:
// the time is a plain number stepped by the test, the program a loop that
// takes from the PC's buffer at its own pace.
#include "host/InputQueue.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/BiosDataArea.h"
#include "platform/Keyboard.h"
#include "platform/MouseDriver.h"

namespace tw {
namespace {

KeyEvent Char(char32_t c) {
  KeyEvent k;
  k.ch = c;
  return k;
}

KeyEvent Escape() {
  KeyEvent k;
  k.code = KeyCode::Escape;
  return k;
}

MouseEvent Button(MouseAction action, MouseButton button, int row = 1, int col = 1) {
  return {action, button, row, col};
}

constexpr uint16_t kEscapeWord = 0x011B;

class Queue : public ::testing::Test {
 protected:
  Queue() { mouse.SetInstalled(true); }

  // Steps of a millisecond from `from` to `to`; the program takes a key every `gap` seconds.
  std::vector<uint16_t> Run(double from, double to, double gap) {
    std::vector<uint16_t> taken;
    double nextTake = from;
    for (double t = from; t < to; t += 0.001) {
      queue.Deliver(keyboard, mouse, t);
      if (t >= nextTake)
        if (auto w = keyboard.Pop()) {
          taken.push_back(*w);
          nextTake = t + gap;
        }
    }
    return taken;
  }

  BiosDataArea bios;
  Keyboard keyboard{bios};
  MouseDriver mouse;
  int bells = 0;
  InputQueue queue{[this] { ++bells; }};
};

// A song taking one key a row (120 ms): Escape typed after 100 keys is the
// next key it takes, and what waited behind it is gone.
TEST_F(Queue, EscapeGoesBeforeEveryKeyWaiting) {
  for (int i = 0; i < 100; ++i) queue.AddKey(keyboard, Char('a'), 0.0);
  queue.Deliver(keyboard, mouse, 0.0);
  EXPECT_TRUE(keyboard.Full());
  queue.AddKey(keyboard, Escape(), 0.5);
  EXPECT_TRUE(queue.Deliver(keyboard, mouse, 0.5));
  EXPECT_EQ(keyboard.Pop(), kEscapeWord);
  EXPECT_EQ(queue.WaitingKeys(), 0u);
}

// An Escape glued to the next key (ESC x, Alt+x) goes ahead of the keys
// waiting behind a full buffer as Escape does, so a song stops at once; with
// a few keys waiting, and for an Alt the terminal reported as Alt, the keys
// keep their order.
TEST_F(Queue, AnEscapeGluedToAKeyGoesBeforeTheKeysWaiting) {
  KeyEvent glued = Char('x');
  glued.alt = glued.afterEscape = true;
  KeyEvent realAlt = Char('x');
  realAlt.alt = true;
  const uint16_t altX = *Keyboard::WordFor(glued);
  struct Case {
    const char* what;
    int waiting;
    KeyEvent key;
    bool first;
  };
  const Case cases[] = {
      {"glued, behind 40 keys", 40, glued, true},
      {"glued, nothing waiting", 0, glued, true},
      {"glued, behind 3 keys", 3, glued, false},
      {"a real Alt behind 40 keys", 40, realAlt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BiosDataArea b;
    Keyboard k{b};
    InputQueue q{[] {}};
    for (int i = 0; i < c.waiting; ++i) q.AddKey(k, Char('a'), 0.0);
    q.Deliver(k, mouse, 0.0);
    q.AddKey(k, c.key, 0.5);
    q.Deliver(k, mouse, 0.5);
    EXPECT_EQ(k.Pop() == altX, c.first);
  }
}

// More keys than the program gets through in a second at its pace: the
// start of them is kept, about a second's worth (the PC's buffer counted
// in), with one bell.
TEST_F(Queue, KeysBeyondASecondAtTheProgramsPaceAreDroppedWithOneBell) {
  for (int i = 0; i < 200; ++i) queue.AddKey(keyboard, Char(static_cast<char32_t>('a' + i % 26)), 0.0);
  auto taken = Run(0.0, 5.0, 0.05);  // 20 keys a second
  EXPECT_GE(taken.size(), 18u);
  EXPECT_LE(taken.size(), 26u);
  for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i] & 0xFF, 'a' + i % 26) << i;
  EXPECT_EQ(bells, 1);
}

// While the PC takes text, a paste waits whole however slowly it is taken;
// a bracketed one is held back until its end, and one longer than a name is
// refused whole with one bell. Once no text is taken, the usual bound is back.
TEST_F(Queue, APasteIntoTextWaitsWholeOrIsRefusedWhole) {
  queue.SetTextEntry(true);
  for (int i = 0; i < 3000; ++i) queue.AddKey(keyboard, Char(static_cast<char32_t>('a' + i % 26)), 0.0);
  auto taken = Run(0.0, 1.0, 0.0);
  queue.AddKey(keyboard, Char('!'), 1.0);  // typed after it: behind it
  auto rest = Run(1.0, 40.0, 0.01);        // 100 keys a second
  taken.insert(taken.end(), rest.begin(), rest.end());
  ASSERT_EQ(taken.size(), 3001u);
  for (size_t i = 0; i < 3000; ++i) ASSERT_EQ(taken[i] & 0xFF, 'a' + i % 26) << i;
  EXPECT_EQ(taken.back() & 0xFF, '!');
  EXPECT_EQ(bells, 0);

  // Bracketed and split over reads: nothing reaches the PC before its end.
  queue.PasteMark(true, 50.0);
  for (int i = 0; i < 100; ++i) queue.AddKey(keyboard, Char('p'), 50.0 + i * 0.01);
  queue.Deliver(keyboard, mouse, 51.1);
  EXPECT_EQ(keyboard.Count(), 0u);
  queue.PasteMark(false, 51.2);
  queue.Deliver(keyboard, mouse, 51.2);
  EXPECT_TRUE(keyboard.Full());
  Run(51.2, 55.0, 0.0);

  // Longer than a name (an "é" counts its two bytes): none of it, one bell.
  queue.PasteMark(true, 60.0);
  for (size_t i = 0; i < InputQueue::kMaxPasteBytes / 2 + 1; ++i) queue.AddKey(keyboard, Char(U'\u00e9'), 60.0);
  queue.PasteMark(false, 60.0);
  EXPECT_TRUE(Run(60.0, 61.0, 0.0).empty());
  EXPECT_EQ(bells, 1);

  queue.SetTextEntry(false);
  for (int i = 0; i < 200; ++i) queue.AddKey(keyboard, Char('z'), 70.0);
  EXPECT_LE(Run(70.0, 75.0, 0.05).size(), 26u);
}

// A key held at 30 a second into a full buffer: its repeats are lost, and
// after its release it acts no more than the buffer held.
TEST_F(Queue, AHeldKeysRepeatsIntoAFullBufferAreDropped) {
  std::vector<uint16_t> taken;
  double nextTake = 0;
  for (int ms = 0; ms < 6000; ++ms) {
    const double t = ms / 1000.0;
    if (ms % 33 == 0 && ms < 3000) queue.AddKey(keyboard, Char('x'), t);
    queue.Deliver(keyboard, mouse, t);
    if (t >= nextTake)
      if (auto w = keyboard.Pop()) {
        if (t > 3.0) taken.push_back(*w);
        nextTake = t + 0.12;
      }
  }
  EXPECT_LE(taken.size(), 15u);
  EXPECT_EQ(bells, 1);
}

// A thousand clicks sent at once act for no more than about a second, and the
// last release is never dropped: no button stays down.
TEST_F(Queue, AThousandClicksActForAboutASecondAndLeaveTheButtonUp) {
  // The right button went down before and comes up first of all.
  queue.AddMouse(Button(MouseAction::Press, MouseButton::Right));
  queue.Deliver(keyboard, mouse, 0.0);
  ASSERT_EQ(mouse.ButtonBits(), 2);
  queue.AddMouse(Button(MouseAction::Release, MouseButton::Right));
  for (int i = 0; i < 1000; ++i) {
    queue.AddMouse(Button(MouseAction::Press, MouseButton::Left, 1 + i % 50, 5));
    queue.AddMouse(Button(MouseAction::Release, MouseButton::Left, 1 + i % 50, 5));
  }
  EXPECT_LE(queue.WaitingMouse(), InputQueue::kMaxWaitingButtons + 1);
  double empty = -1;
  for (double t = 0.01; t < 3.0 && empty < 0; t += 0.001) {
    queue.Deliver(keyboard, mouse, t);
    if (queue.WaitingMouse() == 0) empty = t;
  }
  ASSERT_GE(empty, 0);
  EXPECT_LE(empty, 0.01 + InputQueue::kMostBusy + 0.1);
  EXPECT_EQ(mouse.ButtonBits(), 0);
  // The last click is the one the pointer rests on.
  EXPECT_EQ(mouse.PointerRow(), 1 + 999 % 50);
  MouseRegisters r;
  r.ax = 6;  // left releases
  mouse.Call(r);
  EXPECT_GE(r.bx, 10);
  EXPECT_LE(r.bx, 17);
}

// A press and a release that came together are still seen apart; motion
// behind a waiting change keeps only where the pointer ended.
TEST_F(Queue, ButtonChangesTakeTurnsAndMotionMerges) {
  queue.AddMouse(Button(MouseAction::Press, MouseButton::Left, 3, 3));
  queue.AddMouse(Button(MouseAction::Release, MouseButton::Left, 3, 3));
  for (int c = 1; c <= 80; ++c) queue.AddMouse(Button(MouseAction::Move, MouseButton::None, 7, c));
  EXPECT_EQ(queue.WaitingMouse(), 3u);
  queue.Deliver(keyboard, mouse, 0.0);
  EXPECT_EQ(mouse.ButtonBits(), 1);
  EXPECT_DOUBLE_EQ(queue.NextDue(0.001), InputQueue::kButtonHold);
  queue.Deliver(keyboard, mouse, 0.02);
  EXPECT_EQ(mouse.ButtonBits(), 1);  // held for its turn
  queue.Deliver(keyboard, mouse, InputQueue::kButtonHold);
  EXPECT_EQ(mouse.ButtonBits(), 0);
  EXPECT_EQ(mouse.PointerCol(), 80);
  EXPECT_EQ(queue.WaitingMouse(), 0u);
  EXPECT_LT(queue.NextDue(0.05), 0);
}

MouseEvent Wheel(int steps, int row = 1, int col = 1) {
  MouseEvent e{MouseAction::Wheel, MouseButton::None, row, col};
  e.wheel = steps;
  return e;
}

// The wheel's steps (what the driver's status call reports, then clears).
int WheelRead(MouseDriver& mouse) {
  MouseRegisters r;
  r.ax = 3;
  mouse.Call(r);
  return static_cast<int8_t>(r.bx >> 8);
}

// Steps in a row wait as one count, at the pointer of the last; steps behind
// a button change wait their turn after it, and a turn of the wheel has no
// wait of its own.
TEST_F(Queue, WheelStepsInARowMergeAndKeepTheirPlace) {
  for (int i = 0; i < 500; ++i) queue.AddMouse(Wheel(-1, 4, 1 + i % 80));
  queue.AddMouse(Wheel(3, 6, 9));
  EXPECT_EQ(queue.WaitingMouse(), 1u);
  EXPECT_LT(queue.NextDue(0.0), 0);  // nothing to wait for
  queue.Deliver(keyboard, mouse, 0.0);
  EXPECT_EQ(WheelRead(mouse), -kMaxWheelSteps + 3);  // as far as one report goes
  EXPECT_EQ(mouse.PointerRow(), 6);
  EXPECT_EQ(mouse.PointerCol(), 9);

  // Up and down again come to nothing, the pointer still where it was last.
  queue.AddMouse(Wheel(-2, 7, 7));
  queue.AddMouse(Wheel(2, 8, 8));
  queue.Deliver(keyboard, mouse, 0.1);
  EXPECT_EQ(WheelRead(mouse), 0);
  EXPECT_EQ(mouse.PointerRow(), 8);

  // Behind a click: the press at once, the release at its turn, the wheel after it.
  queue.AddMouse(Button(MouseAction::Press, MouseButton::Left, 2, 2));
  queue.AddMouse(Button(MouseAction::Release, MouseButton::Left, 2, 2));
  queue.AddMouse(Wheel(1, 3, 3));
  queue.AddMouse(Button(MouseAction::Move, MouseButton::None, 3, 4));
  queue.AddMouse(Wheel(1, 3, 4));
  EXPECT_EQ(queue.WaitingMouse(), 5u);
  queue.Deliver(keyboard, mouse, 1.0);
  EXPECT_EQ(mouse.ButtonBits(), 1);
  EXPECT_EQ(WheelRead(mouse), 0);
  queue.Deliver(keyboard, mouse, 1.0 + InputQueue::kButtonHold);
  EXPECT_EQ(mouse.ButtonBits(), 0);
  EXPECT_EQ(WheelRead(mouse), 2);
  EXPECT_EQ(queue.WaitingMouse(), 0u);
}

// Turns of the wheel between motion and clicks, while a button change waits
// its turn, never pile up: what waits stays bounded, the steps arrive as far
// as a report holds them, and the button ends up as the user left it.
TEST_F(Queue, WheelAmongMotionAndClicksStaysBounded) {
  auto storm = [this](int turns, int clicksEvery) {
    queue.AddMouse(Button(MouseAction::Press, MouseButton::Left));
    queue.Deliver(keyboard, mouse, 0.0);  // the next change now waits its turn
    for (int i = 0; i < turns; ++i) {
      queue.AddMouse(Wheel(1, 5, 1 + i % 80));
      queue.AddMouse(Button(MouseAction::Move, MouseButton::None, 6, 1 + i % 80));
      if (i % clicksEvery == 0) {
        queue.AddMouse(Button(MouseAction::Release, MouseButton::Left));
        queue.AddMouse(Button(MouseAction::Press, MouseButton::Left));
      }
    }
    queue.AddMouse(Button(MouseAction::Release, MouseButton::Left, 9, 9));
    EXPECT_LE(queue.WaitingMouse(), 2 * InputQueue::kMaxWaitingButtons + 1);
    int read = 0;
    for (double t = 0.0; t < 3.0 && queue.WaitingMouse() > 0; t += 0.001) {
      queue.Deliver(keyboard, mouse, t);
      read += WheelRead(mouse);
    }
    EXPECT_EQ(queue.WaitingMouse(), 0u);
    EXPECT_EQ(mouse.ButtonBits(), 0);
    EXPECT_EQ(mouse.PointerRow(), 9);
    return read;
  };
  EXPECT_EQ(storm(100, 3), 100);  // trimmed to a bound, every step still there
  const int many = storm(5000, 50);
  EXPECT_GT(many, 0);
  EXPECT_LE(many, (static_cast<int>(InputQueue::kMaxWaitingButtons) + 1) * kMaxWheelSteps);
}

}  // namespace
}  // namespace tw
