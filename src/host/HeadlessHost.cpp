/*
 * Steps a program thread against a test thread, which hand the turn to each other through paused_
 * under one mutex and condition variable. RunFor sets a deadline in virtual time and sleeps; Poll,
 * on the program's thread, gives the turn back once the clock reaches it. In between, each poll
 * either delivers one queued input or moves the clock on. A program that stops polling can be
 * neither paused nor stopped.
 */
#include "host/HeadlessHost.h"

#include <algorithm>
#include <exception>

namespace tw {

namespace {
constexpr double kIdleStep = 0.001;  // virtual time one idle poll lets pass
}

HeadlessHost::HeadlessHost() {
  pc_.SetHost(this);
  pc_.mouse.SetInstalled(true);
  pc_.dos.SetMouseVector(true);
  speakerSubscription_ = pc_.speaker.AddListener([this](double time, SpeakerState s) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A tone is recorded at the speaker change that ends it, so one still sounding is not listed
    // yet. On at 1.0 with 880 Hz and off at 1.25 gives {1.0, 0.25, 880}; a new frequency while on
    // ends one tone and begins the next. Tones of 20000 Hz and up are left out.
    if (toneStart_ >= 0 && toneFrequency_ < 20000) tones_.push_back({toneStart_, time - toneStart_, toneFrequency_});
    toneStart_ = s.on ? time : -1;
    toneFrequency_ = s.frequency;
  });
}

// The thread uses this object's members, so it must be joined before they are destroyed.
HeadlessHost::~HeadlessHost() { Stop(); }

void HeadlessHost::Start(std::function<int(Pc&)> program) {
  thread_ = std::thread([this, program = std::move(program)] {
    int status = -1;
    std::string failure;
    {
      // Wait for the first RunFor before the program takes its first step.
      std::unique_lock<std::mutex> lock(mutex_);
      cv_.wait(lock, [this] { return !paused_ || stopRequested_; });
    }
    try {
      // If Stop came before the first RunFor, the program is still entered, and leaves at its
      // first poll.
      status = program(pc_);
    } catch (const HostShutdown&) {
      // A requested shutdown is no failure: the status is -1 and the failure text stays empty.
      status = -1;
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown exception";
    }
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    status_ = status;
    failure_ = failure;
    // Wakes a RunFor whose deadline the program did not live to reach.
    paused_ = true;
    cv_.notify_all();
  });
}

void HeadlessHost::WaitPaused(std::unique_lock<std::mutex>& lock) {
  cv_.wait(lock, [this] { return paused_ || finished_; });
}

void HeadlessHost::RunFor(double seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (finished_ || !thread_.joinable()) return;
  runUntil_ = clock_.Now() + seconds;
  // Cleared before the wait, which would otherwise return at once.
  paused_ = false;
  cv_.notify_all();
  WaitPaused(lock);
}

int HeadlessHost::Finish(double maxSeconds) {
  // Runs in slices of at most a second: 2.5 asks for 1, 1 and about 0.5, and ends early once the
  // program returns.
  double end = clock_.Now() + maxSeconds;
  while (!Finished() && clock_.Now() < end && thread_.joinable()) RunFor(std::min(1.0, end - clock_.Now()));
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_ ? status_ : -1;
}

void HeadlessHost::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = true;
    paused_ = false;
    cv_.notify_all();
  }
  // Once joined, the thread is no longer joinable, so a second Stop does nothing here.
  if (thread_.joinable()) thread_.join();
}

bool HeadlessHost::Finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

std::string HeadlessHost::Failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

void HeadlessHost::Poll(Pc& pc) {
  std::function<void(Pc&)> deliver;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The exception unwinds the program back to the handler in Start.
    if (stopRequested_) throw HostShutdown{};
    double now = clock_.Now();
    if (now >= runUntil_) {
      paused_ = true;
      cv_.notify_all();
      cv_.wait(lock, [this] { return !paused_ || stopRequested_; });
      if (stopRequested_) throw HostShutdown{};
      // Read again, since the test can reach the clock during the pause.
      now = clock_.Now();
    }
    // The pause counts from the last delivery, not from queueing: after a delivery at 1.0, a key
    // with pause 0.005 queued at 3.0 is due at the next poll.
    if (!input_.empty() && now >= lastDelivery_ + input_.front().pause) {
      // Taken out here but run after the lock is released: an action that queues input or changes
      // the speaker takes mutex_ itself.
      deliver = std::move(input_.front().deliver);
      input_.pop_front();
      lastDelivery_ = now;
    }
  }
  if (deliver)
    deliver(pc);
  else
    clock_.Advance(kIdleStep);
}

void HeadlessHost::Present(Pc&) {}

void HeadlessHost::Bell() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++bells_;
}

// Runs nothing: it notes the program's name and reports success.
int HeadlessHost::RunShell(Pc&, const std::string& program, const std::string&) {
  std::lock_guard<std::mutex> lock(mutex_);
  shells_.push_back(program);
  return 0;
}

void HeadlessHost::Enqueue(double pause, std::function<void(Pc&)> deliver) {
  std::lock_guard<std::mutex> lock(mutex_);
  input_.push_back({pause, std::move(deliver)});
}

bool HeadlessHost::InputPending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !input_.empty();
}

void HeadlessHost::Key(const KeyEvent& key, double pause) {
  Enqueue(pause, [key](Pc& pc) { pc.keyboard.Press(key); });
}

void HeadlessHost::Key(KeyCode code, bool shift, bool ctrl, bool alt) {
  KeyEvent k;
  k.code = code;
  k.shift = shift;
  k.ctrl = ctrl;
  k.alt = alt;
  Key(k);
}

void HeadlessHost::Type(const std::string& text) {
  for (char c : text) {
    KeyEvent k;
    if (c == '\t')
      k.code = KeyCode::Tab;
    else if (c == '\r' || c == '\n')
      k.code = KeyCode::Enter;
    else if (c == '\x1b')
      k.code = KeyCode::Escape;
    else if (c == '\b')
      k.code = KeyCode::Backspace;
    else
      k.ch = static_cast<unsigned char>(c);
    // Each character is an event of its own, with the default pause before it.
    Key(k);
  }
}

void HeadlessHost::AltKey(char letter) {
  KeyEvent k;
  k.ch = static_cast<unsigned char>(letter);
  k.alt = true;
  Key(k);
}

void HeadlessHost::SetAlt(bool held) {
  Enqueue(0.005, [held](Pc& pc) { pc.keyboard.SetAltHeld(held); });
}

void HeadlessHost::MouseMove(int row, int col) {
  Enqueue(0.02, [row, col](Pc& pc) { pc.mouse.Deliver({MouseAction::Move, MouseButton::None, row, col}); });
}

void HeadlessHost::MousePress(int row, int col, MouseButton button) {
  Enqueue(0.02, [=](Pc& pc) { pc.mouse.Deliver({MouseAction::Press, button, row, col}); });
}

void HeadlessHost::MouseRelease(int row, int col, MouseButton button) {
  Enqueue(0.02, [=](Pc& pc) { pc.mouse.Deliver({MouseAction::Release, button, row, col}); });
}

// Three events with 0.02 s before each, so the release comes at least 0.04 s after the move.
void HeadlessHost::Click(int row, int col) {
  MouseMove(row, col);
  MousePress(row, col);
  MouseRelease(row, col);
}

void HeadlessHost::Inject(std::function<void(Pc&)> action, double pause) { Enqueue(pause, std::move(action)); }

// Rows count from 1 here but from 0 in video memory, hence the row - 1. No lock guards the screen.
std::string HeadlessHost::Text(int row) const {
  std::string s;
  for (int c = 0; c < VideoMemory::kColumns; ++c) s += static_cast<char>(pc_.video.At(row - 1, c).ch);
  return s;
}

uint8_t HeadlessHost::Char(int row, int col) const { return pc_.video.At(row - 1, col - 1).ch; }
uint8_t HeadlessHost::Attr(int row, int col) const { return pc_.video.At(row - 1, col - 1).attr; }
int HeadlessHost::CursorRow() const { return pc_.video.CursorRow() + 1; }
int HeadlessHost::CursorCol() const { return pc_.video.CursorCol() + 1; }
bool HeadlessHost::CursorVisible() const { return pc_.video.CursorVisible(); }

int HeadlessHost::BellCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bells_;
}

std::vector<HeardTone> HeadlessHost::Beeps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tones_;
}

std::vector<std::string> HeadlessHost::ShellsRun() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shells_;
}

}  // namespace tw
