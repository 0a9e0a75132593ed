#pragma once
// The terminal's modes while the program has it (raw input, the alternate
// screen, mouse reports, xterm's Meta as Esc, the kitty keyboard flags) and
// what puts it back as it was on every way out: Leave, exit(), an ending or
// stop signal (from the signal thread) and a fatal signal (from its handler).
//
// Every write to the terminal goes through here, under one lock, so the
// restore bytes never land inside a frame or a half-switched set of modes.
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <termios.h>

namespace tw {

class TerminalModes {
 public:
  // The Linux console gets no xterm Meta mode and no queries it would show.
  explicit TerminalModes(bool linuxTerm) : linuxTerm_(linuxTerm) {}
  ~TerminalModes() { Release(); }
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  // Takes the terminal on inFd/outFd: reads its settings. Throws
  // std::runtime_error when another host has the terminal or its settings
  // cannot be read.
  void Claim(int inFd, int outFd);
  // Leaves the modes and lets the terminal go. Safe to call more than once.
  void Release();

  // Raw mode, alternate screen, mouse and keyboard modes; and all of that undone.
  // Enter returns whether the modes were entered just now.
  bool Enter();
  void Leave();
  bool Entered() const { return entered_; }
  // Whether the terminal is in the modes now: false once the signal thread
  // has put it back (a stop request), though still entered.
  bool InModes() const;
  // Enters the modes again after they were put back from outside.
  void EnterAgain();
  // Raw mode again, after whatever ran while the process was stopped.
  void ReapplyRaw();

  // The terminal answered the kitty keyboard query: its flags are pushed
  // now (when entered) and whenever the modes are entered again.
  void KeyboardProtocolAnswered();
  // Asks what the terminal supports; the answers come in as input, the
  // device attributes last.
  void WriteQueries();
  // The device attributes came: every answer is in.
  void QueriesAnswered() { answersAwaited_ = false; }
  // Sends a query that the terminal answers with its device attributes:
  // leaving waits for the answer as for those of the start-up queries.
  void WriteQuery(std::string_view bytes) {
    answersAwaited_ = true;
    Write(bytes);
  }

  void Write(std::string_view bytes);

  // From the signal thread: puts the terminal back now and holds the lock,
  // so that nothing is written after the restore bytes while it is kept.
  [[nodiscard]] std::unique_lock<std::mutex> RestoreNow();

  // Async-signal-safe (write, tcsetattr and atomics only): for a fatal
  // signal's handler and exit().
  static void RestoreFromHandler();

 private:
  // Answers still on their way when the terminal is given back would be
  // echoed into the shell: they are read and dropped first, waiting at most
  // kAnswerWait. Returns whether they are still out.
  bool DropAnswersOnTheirWay();
  std::string LeaveBytes() const;
  void UpdateRestoreBytes();
  void WriteLocked(std::string_view bytes);

  const bool linuxTerm_;
  std::mutex mutex_;
  bool claimed_ = false;
  int inFd_ = 0;
  int outFd_ = 1;
  termios saved_{};
  termios raw_{};
  bool entered_ = false;
  bool keyboardProtocolKnown_ = false;
  bool keyboardProtocolPushed_ = false;
  std::atomic<bool> answersAwaited_{false};
};

}  // namespace tw
