#pragma once
// The emulated PC on the controlling terminal: the link between them. Input
// is read, decoded and delivered to the PC, the screen is drawn as it
// changes, the bell rings, the terminal is handed to a command interpreter,
// suspend and resize are followed. The terminal's modes and what restores
// them are TerminalModes; the signals are TerminalSignals.
#include <atomic>
#include <deque>
#include <string>
#include <string_view>

#include "host/FramePacer.h"
#include "host/InputQueue.h"
#include "host/TerminalInput.h"
#include "host/TerminalModes.h"
#include "host/TerminalRenderer.h"
#include "host/TerminalSignals.h"
#include "platform/HostLink.h"
#include "platform/ListenerList.h"

namespace tw {

class TerminalHost final : public HostLink {
 public:
  // The terminal needs at least this many cells for the 80 x 50 screen.
  static constexpr int kNeededRows = 50;
  static constexpr int kNeededCols = 80;

  // The environment the colour mode and the kind of Alt are judged by; the
  // terminal's answers to the start-up queries may raise the colour mode.
  explicit TerminalHost(const TerminalEnvironment& env = TerminalEnvironmentFromProcess());
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  // Whether standard input and output are a terminal.
  static bool IsTerminalUsable();

  // Takes the terminal over. Throws std::runtime_error when standard input or
  // output is not a terminal, or another host has the terminal. lastWords
  // runs when an ending signal (or the terminal's hang-up) ends the process,
  // once the terminal is given back.
  void Start(TerminalSignals::LastWords lastWords = {});
  // Gives the terminal back as it was found. Safe to call more than once.
  void Stop();
  bool Started() const { return started_; }

  // The terminal's size in cells.
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }

  // Whether an audio device plays the PC speaker; while none does, speaker
  // tones ring the terminal bell.
  void SetSpeakerAudible(bool audible);

  // Gives the PC its mouse driver (the terminal reports the mouse) and listens
  // to its speaker. Poll and Present do this on first use; calling it right
  // after Pc::SetHost makes the driver present before the program looks.
  void Attach(Pc& pc);

  void Poll(Pc& pc) override;
  void Present(Pc& pc) override;

  // Bytes taken as if read from the terminal at time now (seconds), decoded and
  // delivered to the PC as a poll does: the input path without a terminal.
  void FeedInput(Pc& pc, std::string_view bytes, double now);
  // Decoded input the PC has not taken yet.
  size_t QueuedInput() const {
    return queued_.size() + keysAndMouse_.WaitingKeys() + keysAndMouse_.WaitingMouse();
  }
  void Bell() override;
  int RunShell(Pc& pc, const std::string& program, const std::string& banner) override;
  void TextEntry(bool on) override { keysAndMouse_.SetTextEntry(on); }

 private:
  void Enter();  // the modes, and the screen drawn again in full
  void OnControlString(const ControlString& reply);
  void HandleSignalNews();
  void ReadSize();
  void ApplySize();
  void ShowTooSmall();
  bool ReadInput(double now, double untilTick);
  bool Deliver(Pc& pc, double now);
  void CheckConsoleAlt(Pc& pc);
  void SuspendSelf(Pc& pc);
  void OnSpeaker(bool on, double frequency);
  void Draw(Pc& pc, double now);
  void Write(const std::string& bytes);
  void NudgeScreen(double now);

  TerminalModes modes_;
  TerminalSignals signals_{modes_};
  TerminalRenderer renderer_;
  TerminalInput input_;
  void DeliverOthers(Pc& pc, bool& delivered);
  double WaitLimit(double now, double untilTick) const;

  InputQueue keysAndMouse_{[this] { Bell(); }};  // keys and mouse reports waiting for the PC
  std::deque<InputEvent> queued_;    // other input, decoded, not yet given to the PC
  Pc* attachedPc_ = nullptr;
  std::atomic<bool> speakerAudible_{false};  // set from the audio side

  int inFd_ = 0;
  int outFd_ = 1;
  bool started_ = false;
  int rows_ = 0, cols_ = 0;
  bool tooSmall_ = false;

  bool linuxTerm_ = false;     // TERM says the Linux console: it gets no queries
  bool linuxConsole_ = false;  // and it is one (its shift state can be read)
  bool consoleAlt_ = false;
  bool gnuScreen_ = false;     // the terminal is a window of GNU screen
  double lastNudge_ = -1;      // when the terminal beyond screen was last asked for an answer

  uint64_t shownGeneration_ = 0;
  bool repaintPending_ = true;
  FramePacer pacer_;
  double lastBell_ = -1;
  bool speakerOn_ = false;
  double lastTickRead_ = -1;  // when the program last looked at the tick count
  size_t keysAfterPoll_ = 0;  // in the PC's buffer at the end of the last poll

  Subscription speakerSubscription_;  // to the attached PC's speaker
};

}  // namespace tw
