#pragma once
// The GF1 synthesizer of a Gravis UltraSound card as a device on the I/O bus:
// 32 voices playing 8-bit samples from the card's own DRAM, programmed through
// the voice select, register select and data ports at base + 102h..107h.
//
// Timing: the card keeps its own output position in clock time. Before any port
// access it renders its output up to the clock's "now" into a FIFO, so a
// register write takes effect at the moment the program made it. The audio side
// (another thread) takes frames from the FIFO and renders further by itself when
// the FIFO runs dry, so it is never starved while the program is busy. One mutex
// guards everything; each hold is short.
//
// A write of a voice's frequency changes nothing but that voice's step from
// its moment on, and a player may write one every fraction of a millisecond:
// such a write is kept as a step change at the frame the output would have
// been brought up to, and the mixer applies it there when it next makes
// frames (any other access that reaches the output makes them first). What
// is heard, and every register read back, is the same as if each write had
// brought the output up to date itself; Backlog counts the frames owed
// without making them. While a voice plays a loop of no length, whose sound
// depends on where its frames are cut, frequency writes catch up at once.
// The lock is taken for a kept write as for any other.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/GusRegisters.h"
#include "platform/IoBus.h"

namespace tw {

// One voice's registers. Addresses are 20.9 fixed point: the card address in
// bits 28..9 and a fraction in bits 8..0, as the address register pairs hold them.
struct GusVoiceState {
  uint8_t control = gusvoice::kStopped | gusvoice::kStop;
  uint16_t frequency = 0;  // bits 15..1: increment per frame, 6.9 fixed point
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t current = 0;
  uint16_t volume = 0;  // bits 15..4: 12-bit logarithmic level
  uint8_t pan = 7;      // 0 left .. 15 right
  uint8_t rampRate = 0;
  uint8_t rampStart = 0;
  uint8_t rampEnd = 0;
  uint8_t rampControl = gusvoice::kStopped | gusvoice::kStop;  // bits as in the voice control
  uint32_t rampCountdown = 0;  // frames to the ramp's next step; 0 when (re)started

  bool Running() const { return (control & (gusvoice::kStopped | gusvoice::kStop)) == 0; }
  bool Ramping() const { return (rampControl & (gusvoice::kStopped | gusvoice::kStop)) == 0; }
  uint32_t CurrentAddress() const { return current >> 9; }
};

class UltrasoundCard final : public IoDevice {
 public:
  static constexpr uint16_t kDefaultPort = 0x240;
  static constexpr int kMaxMemoryK = 1024;
  static constexpr int kVoices = 32;
  // The synthesizer's master rate: the output rate is this divided by the number of active voices.
  static constexpr double kMasterHz = 617400.0;

  // now gives the clock time of port accesses; without one, time moves only as
  // Render takes frames. memoryK is the installed DRAM (1..1024 K).
  explicit UltrasoundCard(std::function<double()> now = {}, uint16_t basePort = kDefaultPort,
                          int memoryK = kMaxMemoryK);

  // The time the output side goes by (Take, Backlog, ClockFrames), when it is
  // not `now`. Heard live, it runs a little behind the clock, and port
  // accesses are stamped with the moment the program meant them for (which
  // may be a little before the clock's time): as long as the output side is
  // behind that moment, every write lands exactly there. Set before the
  // output is first taken.
  void SetOutputClock(std::function<double()> outputNow);

  bool ClaimsPort(uint16_t port) const override;
  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  uint16_t In16(uint16_t port) override;
  void Out16(uint16_t port, uint16_t value) override;
  void OutCopyLoop(const IoCopyLoop& loop) override;

  uint16_t BasePort() const { return basePort_; }
  int MemoryK() const { return memoryK_; }

  // Output side, safe from another thread. Frames are interleaved left/right
  // floats in -1..1 at OutputRate().
  double OutputRate() const;
  // The next frames: what the FIFO holds first, then freshly rendered ones.
  void Render(float* stereo, size_t frames);
  // Brings the output up to the clock's time and appends every frame not yet
  // taken (offline rendering in virtual time). Into an empty vector nothing is
  // copied: the vector and the FIFO trade places.
  void TakeUntilNow(std::vector<float>& stereo);
  // Frames waiting in the FIFO, with the output brought up to now; headFrame
  // gets the number of the oldest of them.
  size_t Backlog(int64_t* headFrame = nullptr);
  // Live output, never ahead of the clock: brings the output up to now and
  // takes at most that many frames from the FIFO; returns how many it took.
  // firstFrame gets the number of the first frame taken (or of the next one
  // made, when the FIFO was empty): more than the caller expects when the
  // FIFO dropped its oldest frames at its limit.
  size_t Take(float* stereo, size_t frames, int64_t* firstFrame = nullptr);
  // Drops the oldest frames of the FIFO (at most what it holds).
  void Discard(size_t frames);
  // Frames made since the card was made, with the output brought up to now
  // (more than ClockFrames when output was rendered ahead).
  int64_t FramesMade();
  // The frame the clock has reached: frames due since the card was made.
  int64_t ClockFrames() const;
  // The first frame made at the present output rate.
  int64_t RateStartFrame() const;
  // Most frames the FIFO keeps; when no one takes them, the oldest are dropped,
  // which bounds both memory and the delay of what is heard.
  void SetBacklogLimit(size_t frames);

  // Whether anything can be heard now: output on and a voice running at a
  // level above silence.
  bool Sounding();
  // Called on the program's thread after a write that may start sound (the
  // audio side wakes up for it).
  void SetActivityListener(std::function<void()> listener);

  // Inspection. A voice's state is brought up to the clock's time first.
  GusVoiceState Voice(int voice);
  int ActiveVoices() const;
  uint8_t ResetRegister() const;
  uint8_t Memory(uint32_t address) const;

 private:
  using Lock = std::lock_guard<std::mutex>;

  // A frequency write not yet applied: the value, from this frame on.
  struct PendingStep {
    int64_t frame;
    uint16_t frequency;
  };
  // One voice's pending steps within the frames being mixed.
  class StepChanges;
  // Most step changes kept before the frames they fall in are made.
  static constexpr size_t kMostPendingSteps = 1024;

  // Brings the output up to the time of port accesses, or of the output side.
  void CatchUp();
  void CatchUpOutput();
  void CatchUpTo(double t);
  // Moves the frame the output has been brought up to on to time t, as
  // CatchUpTo does, without making the frames yet.
  void Reach(double t);
  // Makes the frames up to that frame into the FIFO and applies every step
  // change kept.
  void MakeReached();
  // Makes this many frames into the FIFO, with its limit.
  void MakeFrames(size_t frames);
  void DeferFrequency(double t, uint8_t voice, uint16_t frequency);
  // Whether a voice plays a loop of no length (or less), whose every look at
  // its boundary moves it on: it sounds as it does only when the frames are
  // made in the pieces the accesses cut them into, so nothing is deferred.
  bool SplitsMatter();
  void ApplyStepsUpTo(int64_t frame);
  void UpdateNextDue();
  double DueAfter(int64_t frame) const;
  // Makes the next frames into stereo; frames not kept (that would be
  // dropped at once) are left silent, the voices moving on through them.
  // Step changes that fall in them, or at their end, are applied.
  void Synthesize(float* stereo, size_t frames, bool kept = true);
  void MixVoice(GusVoiceState& v, float* stereo, size_t frames, bool audible, StepChanges& steps);
  void MixRamping(GusVoiceState& v, float* stereo, size_t frames, bool audible, StepChanges& steps);
  static void StepRamp(GusVoiceState& v);
  static bool IsDramAddressRegister(uint8_t reg);
  // Whether an access reaches what the output depends on (then it takes the
  // lock and brings the output up to the clock first).
  bool NeedsOutputSide(uint16_t port, bool write) const;
  // The accesses themselves, with the lock held where it is needed.
  uint8_t Read8(uint16_t port);
  void Write8(uint16_t port, uint8_t value);
  void Write16(uint16_t port, uint16_t value);
  void NoteActivity();
  bool SoundingLocked() const;
  void WriteRegister(uint8_t reg, uint16_t value);
  uint16_t ReadRegister(uint8_t reg) const;
  void SetActiveVoices(uint8_t value);
  bool InstalledAddress(uint32_t address) const { return address < memoryBytes_; }
  double EdgeTime() const;
  int64_t FramesDueAt(double time) const;

  const std::function<double()> now_;
  std::function<double()> outputNow_;
  const uint16_t basePort_;
  const int memoryK_;
  const uint32_t memoryBytes_;

  mutable std::mutex mutex_;
  std::vector<uint8_t> dram_;  // always 1 MB; bytes above the installed size stay 0
  std::array<GusVoiceState, kVoices> voices_{};
  uint8_t voiceSelect_ = 0;
  uint8_t registerSelect_ = 0;
  uint8_t dataLow_ = 0;
  uint8_t mixControl_ = 0;
  uint8_t reset_ = 0;
  uint8_t activeVoicesRegister_ = 0xCD;  // 14 voices, as after power-on
  int activeVoices_ = 14;
  uint32_t dramAddress_ = 0;
  std::array<uint8_t, 256> otherRegisters_{};

  // Output position: frames generated so far, and the clock time at which the
  // current output rate began (with the frame count then).
  int64_t framesGenerated_ = 0;
  int64_t epochFrames_ = 0;
  double epochTime_ = 0;
  double nextDue_ = 0;  // clock time at which the next frame falls due
  // The frame the output has been brought up to, as far as the program's
  // accesses go: beyond framesGenerated_ while frames are owed (and step
  // changes wait in them), and the time its next frame falls due.
  int64_t reached_ = 0;
  double reachedDue_ = 0;
  std::array<std::vector<PendingStep>, kVoices> pendingSteps_{};
  std::array<size_t, kVoices> appliedSteps_{};  // of each voice's pending steps, those applied
  uint32_t pendingVoices_ = 0;                   // a bit for each voice with pending steps
  size_t pendingCount_ = 0;
  bool splitsMatter_ = false;
  bool splitsKnown_ = false;  // splitsMatter_ holds for the registers as they are

  std::function<void()> activity_;
  std::vector<float> fifo_;
  size_t fifoHead_ = 0;  // floats already taken from fifo_
  size_t backlogLimit_;
};

}  // namespace tw
