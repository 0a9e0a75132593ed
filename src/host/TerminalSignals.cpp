#include "host/TerminalSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tw {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kNewsSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kFatalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
// Bytes on the forward pipe besides signal numbers.
constexpr unsigned char kQuit = 0;
constexpr unsigned char kStopRequest = 0xFF;

// What the handlers need: they can reach nothing else. Only the host that
// has claimed the terminal sets it, so there is one at a time.
struct HandlerState {
  std::atomic<int> forwardFd{-1};
  struct sigaction fatalFound[kFatalCount] = {};
};
constinit HandlerState handlerState;

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndingSignals) sigaddset(&set, sig);
  for (int sig : kNewsSignals) sigaddset(&set, sig);
  return set;
}

bool IsEnding(int sig) {
  for (int s : kEndingSignals)
    if (s == sig) return true;
  return false;
}

// A handled signal taken by a thread that had it unblocked (one a library
// started before the mask was set, or that cleared its own) goes on to the
// signal thread, so it is handled there as any other.
void OnForwarded(int sig) {
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(sig);
  int fd = handlerState.forwardFd.load();
  if (fd >= 0 && write(fd, &byte, 1) < 0) {
    // A full pipe already holds enough news.
  }
  errno = saved;
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  TerminalModes::RestoreFromHandler();
  size_t i = 0;
  while (i < kFatalCount && kFatalSignals[i] != sig) ++i;
  if (i < kFatalCount && info && info->si_code > 0) {
    // A real fault: with the handler found at start back in place, the
    // faulting instruction runs again and that handler (or the default) has it.
    sigaction(sig, &handlerState.fatalFound[i], nullptr);
    return;
  }
  raise(sig);  // sent: the handler was reset, so the default action follows on return
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

bool ShellCanContinue() {
  pid_t parent = getppid();
  if (parent <= 1) return false;
  pid_t session = getsid(0), parentSession = getsid(parent), parentGroup = getpgid(parent);
  return session >= 0 && parentSession == session && parentGroup >= 0 && parentGroup != getpgrp();
}

void BlockTerminalSignals() {
  sigset_t set = HandledSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void TerminalSignals::Start(LastWords lastWords) {
  if (started_) return;
  lastWords_ = std::move(lastWords);
  sigset_t set = HandledSignals();
  pthread_sigmask(SIG_BLOCK, &set, &oldMask_);
  int forward[2] = {-1, -1};
  signalFd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  bool piped = pipe2(forward, O_CLOEXEC | O_NONBLOCK) == 0;
  forwardRead_ = forward[0];
  forwardWrite_ = forward[1];
  if (signalFd_ < 0 || wakeFd_ < 0 || !piped) {
    int e = errno;
    CloseFd(signalFd_);
    CloseFd(wakeFd_);
    CloseFd(forwardRead_);
    CloseFd(forwardWrite_);
    pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
    throw std::runtime_error(std::string("Cannot watch the signals: ") + std::strerror(e));
  }
  handlerState.forwardFd.store(forwardWrite_);

  foundCount_ = 0;
  auto install = [this](int sig) {
    Found& f = found_[foundCount_++];
    f.sig = sig;
    sigaction(sig, nullptr, &f.action);
    if (IsEnding(sig) && f.action.sa_handler == SIG_IGN) return;  // ignored it was, and stays
    struct sigaction sa {};
    sa.sa_handler = OnForwarded;
    sigfillset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
  };
  for (int sig : kEndingSignals) install(sig);
  for (int sig : kNewsSignals) install(sig);
  for (size_t i = 0; i < kFatalCount; ++i) {
    struct sigaction sa {};
    sa.sa_sigaction = OnFatalSignal;
    sigfillset(&sa.sa_mask);
    sa.sa_flags = static_cast<int>(SA_SIGINFO | SA_RESETHAND);  // the field is int, the flags unsigned
    sigaction(kFatalSignals[i], &sa, &handlerState.fatalFound[i]);
  }

  try {
    watcher_ = std::thread([this] { Watch(); });
  } catch (const std::system_error& e) {
    started_ = true;
    Stop();
    throw std::runtime_error(std::string("Cannot watch the signals: ") + e.what());
  }
  started_ = true;
}

void TerminalSignals::Stop() {
  if (!started_) return;
  for (size_t i = kFatalCount; i-- > 0;) sigaction(kFatalSignals[i], &handlerState.fatalFound[i], nullptr);
  for (int i = foundCount_; i-- > 0;) sigaction(found_[i].sig, &found_[i].action, nullptr);
  handlerState.forwardFd.store(-1);
  if (watcher_.joinable()) {
    while (write(forwardWrite_, &kQuit, 1) < 0 && errno == EINTR) {
    }
    watcher_.join();
  }
  foundCount_ = 0;
  CloseFd(signalFd_);
  CloseFd(wakeFd_);
  CloseFd(forwardRead_);
  CloseFd(forwardWrite_);
  pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
  started_ = false;
}

TerminalSignals::News TerminalSignals::Take() {
  uint64_t count = 0;
  if (wakeFd_ >= 0 && read(wakeFd_, &count, sizeof count) < 0) {
    // Nothing to drain.
  }
  return {resized_.exchange(false), continued_.exchange(false)};
}

void TerminalSignals::Wake() {
  uint64_t one = 1;
  if (write(wakeFd_, &one, sizeof one) < 0) {
    // The counter is already raised.
  }
}

void TerminalSignals::Watch() {
  for (;;) {
    pollfd fds[2] = {{signalFd_, POLLIN, 0}, {forwardRead_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    signalfd_siginfo si;
    while (read(signalFd_, &si, sizeof si) == static_cast<ssize_t>(sizeof si)) {
      siginfo_t info{};
      info.si_signo = static_cast<int>(si.ssi_signo);
      info.si_code = si.ssi_code;
      info.si_pid = static_cast<pid_t>(si.ssi_pid);
      info.si_uid = static_cast<uid_t>(si.ssi_uid);
      Handle(info.si_signo, info);
    }
    unsigned char bytes[64];
    ssize_t n;
    while ((n = read(forwardRead_, bytes, sizeof bytes)) > 0) {
      for (ssize_t i = 0; i < n; ++i) {
        if (bytes[i] == kQuit) return;
        if (bytes[i] == kStopRequest) {
          StopAndTakeTheContinue();
          std::lock_guard<std::mutex> lock(stopMutex_);
          ++stopsDone_;
          stopped_.notify_all();
          continue;
        }
        siginfo_t info{};
        info.si_signo = bytes[i];
        info.si_code = SI_USER;
        Handle(info.si_signo, info);
      }
    }
  }
}

void TerminalSignals::Handle(int sig, const siginfo_t& info) {
  switch (sig) {
    case SIGWINCH:
      resized_ = true;
      Wake();
      return;
    case SIGCONT:
      continued_ = true;
      Wake();
      return;
    case SIGTSTP:
      if (!shellRunning_ && !ShellCanContinue()) return;
      if (shellRunning_) {
        StopAndTakeTheContinue();  // the interpreter has the terminal
      } else {
        auto held = modes_.RestoreNow();
        StopAndTakeTheContinue();
      }
      continued_ = true;
      Wake();
      return;
    default:
      break;
  }
  if (!IsEnding(sig)) return;
  if (shellRunning_ && (sig == SIGINT || sig == SIGQUIT)) return;
  for (int i = 0; i < foundCount_; ++i)
    if (found_[i].sig == sig && found_[i].action.sa_handler == SIG_IGN) return;
  End(sig, info);
}

void TerminalSignals::End(int sig, const siginfo_t& info) {
  // The program's working files stay as they are; nothing more reaches the
  // terminal after the restore bytes.
  auto held = modes_.RestoreNow();
  if (lastWords_) lastWords_();
  for (int i = 0; i < foundCount_; ++i) {
    if (found_[i].sig != sig) continue;
    const struct sigaction& a = found_[i].action;
    siginfo_t copy = info;
    if (a.sa_flags & SA_SIGINFO) {
      if (a.sa_sigaction) a.sa_sigaction(sig, &copy, nullptr);
    } else if (a.sa_handler != SIG_DFL && a.sa_handler != SIG_IGN) {
      a.sa_handler(sig);
    }
  }
  _exit(128 + sig);
}

void TerminalSignals::StopAndTakeTheContinue() {
  kill(getpid(), SIGSTOP);
  // Running again: the SIGCONT that did it is queued by now. Taken here, it
  // is not news a second time.
  sigset_t cont;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  timespec none{0, 0};
  while (sigtimedwait(&cont, nullptr, &none) > 0) {
  }
}

void TerminalSignals::StopProcess() {
  if (!started_) {
    kill(getpid(), SIGSTOP);
    return;
  }
  std::unique_lock<std::mutex> lock(stopMutex_);
  uint64_t before = stopsDone_;
  while (write(forwardWrite_, &kStopRequest, 1) < 0 && errno == EINTR) {
  }
  stopped_.wait(lock, [&] { return stopsDone_ != before; });
}

void TerminalSignals::EndForHangUp() {
  siginfo_t info{};
  info.si_signo = SIGHUP;
  info.si_code = SI_KERNEL;
  End(SIGHUP, info);
}

}  // namespace tw
