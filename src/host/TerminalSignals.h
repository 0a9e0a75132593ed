#pragma once
// The signals of a program on the terminal. The ending ones (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT), the stop request (SIGTSTP), SIGCONT and SIGWINCH are
// blocked in every thread and taken on one thread of their own:
//   - an ending signal puts the terminal back and ends the process with
//     status 128 + signal (the program's working files stay as they are);
//     one that was ignored when the host started stays ignored, and a
//     handler found then is called once the terminal is back;
//   - SIGTSTP puts the terminal back and stops the process, where a shell
//     can continue it (ShellCanContinue); elsewhere it is ignored, as the
//     system ignores it for a process nobody can continue. SIGCONT and
//     SIGWINCH are news for the program's thread, which is woken.
// Fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) are caught where
// they happen: the terminal is put back, then a real fault goes on to the
// handler found at start (a sanitizer's report, say) and a sent one kills as
// it would have.
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "host/TerminalModes.h"

namespace tw {

// Blocks the signals above in the calling thread. main() calls it before any
// thread starts, so that every thread (the audio device's among them)
// inherits the mask and none of them takes such a signal by its default action.
void BlockTerminalSignals();

// Whether a stopped process would be continued by somebody: its parent is a
// shell with job control, in the same session, running it as a job of its own
// (another process group). Not so when it was started by a terminal emulator
// (xterm -e), a desktop launcher or a shell without job control (bash -c): a
// stop there would freeze the program for good.
bool ShellCanContinue();

class TerminalSignals {
 public:
  explicit TerminalSignals(TerminalModes& modes) : modes_(modes) {}
  ~TerminalSignals() { Stop(); }
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // Runs on the signal thread when an ending signal ends the process, after
  // the terminal is given back: what must still reach the user.
  using LastWords = std::function<void()>;

  // Blocks the signals in the calling thread (where main() has not), installs
  // the handlers and starts the signal thread. Throws std::runtime_error when
  // that thread cannot be set up.
  void Start(LastWords lastWords = {});
  // Puts back the handlers and the calling thread's mask as they were found.
  void Stop();

  // Readable when there is news (a resize, a continue); Take clears it.
  int WakeFd() const { return wakeFd_; }
  struct News {
    bool resized = false;
    bool continued = false;
  };
  News Take();

  // While a command interpreter runs on the terminal, Ctrl+C and Ctrl+\ are
  // its own and a stop request stops this process with it.
  void SetShellRunning(bool running) { shellRunning_.store(running); }

  // Stops the process until it is continued (the program's own suspend, the
  // terminal given back already). Done on the signal thread, so the continue
  // that ends it is no news afterwards.
  void StopProcess();

  // The terminal is gone: ends as the hang-up signal does, whatever it was set to.
  [[noreturn]] void EndForHangUp();

 private:
  void Watch();
  void Handle(int sig, const siginfo_t& info);
  [[noreturn]] void End(int sig, const siginfo_t& info);
  void Wake();
  void StopAndTakeTheContinue();

  TerminalModes& modes_;
  LastWords lastWords_;
  bool started_ = false;
  sigset_t oldMask_{};
  struct Found {
    int sig;
    struct sigaction action;
  };
  Found found_[12]{};
  int foundCount_ = 0;
  int signalFd_ = -1;
  // Signals taken by a handler in a thread that had them unblocked; a zero byte ends the watch.
  int forwardRead_ = -1;
  int forwardWrite_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> shellRunning_{false};
  std::atomic<bool> resized_{false};
  std::atomic<bool> continued_{false};
  std::mutex stopMutex_;
  std::condition_variable stopped_;
  uint64_t stopsDone_ = 0;
  std::thread watcher_;
};

}  // namespace tw
