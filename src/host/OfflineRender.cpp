#include "host/OfflineRender.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "host/RenderEncoder.h"
#include "host/SoundFileWriter.h"
#include "platform/Clock.h"
#include "platform/Dos.h"
#include "platform/ErrorMessages.h"
#include "platform/HostLink.h"
#include "platform/Pc.h"
#include "platform/ReplacementFile.h"
#include "platform/RuntimeError.h"
#include "platform/UltrasoundCard.h"

namespace tw {

namespace {

// Virtual time one poll lets pass: the moment a real PC takes for the work
// between two looks at input. A program spinning on the tick count is moved
// straight on to the next tick instead.
constexpr double kPollStep = 0.0001;
// The card's output is taken once this many frames' time has passed (1.7 s
// at 32 voices, 0.74 s at 14): its FIFO keeps what the register writes in
// between produced, and large pieces cost the file's side few wake-ups.
constexpr size_t kTakeFrames = 32768;
// The card's FIFO may hold that and more (a poll that jumps to the next tick
// comes a little later), well within what it keeps.
constexpr size_t kCardBacklogFrames = 4 * kTakeFrames;
constexpr int kPollsPerClockRead = 256;

// A private directory for the working copy, removed with everything in it.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = Dos::JoinPath(tmp && *tmp ? tmp : "/tmp", "tarnwick-render-XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) throw RuntimeError(DosErrorFromErrno(errno), pattern + ": " + std::strerror(errno));
    path_ = name.data();
  }
  ~ScratchDirectory() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::string MinutesSeconds(double seconds) {
  int s = static_cast<int>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
  return text;
}

// Lets time pass in steps as the program polls, and streams what the card
// plays into the file once recording has begun.
class RenderHost final : public HostLink, public RenderRecorder {
 public:
  RenderHost(VirtualClock& clock, UltrasoundCard& card, SoundFileWriter& writer, double maxSeconds,
             std::ostream* progress)
      : clock_(clock), card_(card), writer_(writer), maxSeconds_(maxSeconds), progress_(progress) {}

  // Until playback starts, any wait for a key (a sample too large to load) is answered at once.
  void StartRecording(int songLength) override {
    answerKeys_ = false;
    songLength_ = songLength;
    card_.TakeUntilNow(frames_);
    frames_.clear();
    card_.SetBacklogLimit(kCardBacklogFrames);
    // On this thread: a render costs the least CPU so (converter threads
    // finish sooner on idle cores, but cost more in all, and most where the
    // cores are busy anyway, as in a batch of renders).
    encoder_.emplace(writer_);
    recording_ = true;
    start_ = clock_.Now();
    nextTake_ = start_ + static_cast<double>(kTakeFrames) / card_.OutputRate();
  }
  void SetPosition(int position) override {
    position_ = position;
    Report();
  }
  void Finish() {
    card_.TakeUntilNow(frames_);
    Encode([&] {
      encoder_->Push(std::move(frames_), card_.OutputRate());
      encoder_->Finish();
    });
    Report(true);
  }
  bool Recording() const { return recording_; }
  // A failure came from writing the file, not from the program.
  bool OutputFailed() const { return outputFailed_; }

  void Poll(Pc& pc) override {
    // A look at the tick count right after one that did not move on: the
    // program compares, waiting for the next tick.
    bool spinning = pc.PollReadsTicks() && lastPollReadTicks_ && !lastPollJumped_;
    if (spinning) {
      // Straight to the first moment of the next tick.
      uint32_t tick = clock_.Ticks();
      double next = (std::floor(clock_.Now() * kTickHz) + 1) / kTickHz;
      // A recording that ends before then ends on time.
      if (recording_ && next > start_ + maxSeconds_) next = start_ + maxSeconds_;
      clock_.Advance(next - clock_.Now());
      while (clock_.Ticks() == tick && !(recording_ && Elapsed() >= maxSeconds_ - kPollStep / 2)) clock_.Advance(1e-9);
    } else {
      clock_.Advance(kPollStep);
    }
    lastPollReadTicks_ = pc.PollReadsTicks();
    lastPollJumped_ = spinning;
    if (answerKeys_ && !pc.keyboard.HasKey()) pc.keyboard.Press(KeyEvent{KeyCode::Enter});
    if (!recording_) return;
    // The frames gather in the card's FIFO and are taken in one piece, without
    // a copy. The clock tells when enough are there, without asking the card
    // (which would take its lock and catch its output up each time).
    const double now = clock_.Now();
    if (now >= nextTake_) {
      std::vector<float> frames = encoder_->EmptyBuffer();
      frames.clear();
      frames.reserve(kTakeFrames * 4);
      card_.TakeUntilNow(frames);
      const double rate = card_.OutputRate();
      nextTake_ = now + static_cast<double>(kTakeFrames) / rate;
      Encode([&] { encoder_->Push(std::move(frames), rate); });
    }
    Report();
    if (now - start_ >= maxSeconds_ - kPollStep / 2) throw HostShutdown{};
  }
  void Present(Pc&) override {}
  void Bell() override {}
  int RunShell(Pc&, const std::string&, const std::string&) override { return -1; }

 private:
  double Elapsed() const { return clock_.Now() - start_; }

  template <typename Step>
  void Encode(const Step& step) {
    try {
      step();
    } catch (...) {
      outputFailed_ = true;
      throw;
    }
  }

  // At most ten lines a second of real time, and one at every new position.
  // The real clock is read only every so many polls: a poll takes far less
  // than a millisecond, and reading the clock at each cost more than the poll.
  void Report(bool done = false) {
    if (!progress_) return;
    if (!done && position_ == lastPosition_ && ++reportPolls_ % kPollsPerClockRead != 0) return;
    auto now = std::chrono::steady_clock::now();
    if (!done && position_ == lastPosition_ && now - lastReport_ < std::chrono::milliseconds(100)) return;
    lastReport_ = now;
    lastPosition_ = position_;
    *progress_ << "\rrendering " << MinutesSeconds(recording_ ? Elapsed() : 0) << " / position " << position_ + 1
               << " of " << songLength_ << (done ? "\n" : "") << std::flush;
  }

  VirtualClock& clock_;
  UltrasoundCard& card_;
  SoundFileWriter& writer_;
  std::optional<RenderEncoder> encoder_;
  double maxSeconds_;
  std::ostream* progress_;
  bool answerKeys_ = true;
  bool recording_ = false;
  bool outputFailed_ = false;
  double start_ = 0;
  int position_ = 0, songLength_ = 0;
  int lastPosition_ = -1;
  std::chrono::steady_clock::time_point lastReport_{};
  double nextTake_ = 0;
  int64_t reportPolls_ = 0;
  bool lastPollReadTicks_ = false;
  bool lastPollJumped_ = false;
  std::vector<float> frames_;
};

}  // namespace

int RenderModule(const std::string& out, const std::string& module, double maxSeconds, std::ostream* progress,
                 bool truePlayback, const OfflinePlayer& play, double longestSeconds) {
  // Failures are told as "tarnwick: FILE: what happened", naming the file
  // whose step failed: the module's until its song is loaded, the output's
  // when the sound cannot be written.
  const std::string temporary = "temporary directory";
  const std::string* failing = &out;
  bool midLine = false;
  bool cutShort = false;
  try {
    // The output's own: the player's PC never sees it.
    Dos files;
    // Through a symbolic link the file it names is written, and the link stays.
    ReplacementFile replacement = files.BeginReplace(files.LinkTarget(out));
    // True playback runs the card at 44100 frames a second, which the file keeps.
    SoundFileWriter writer(files, replacement.Handle(), out, truePlayback ? kTrueRenderRate : kRenderRate);
    failing = &temporary;
    ScratchDirectory scratch;
    failing = &module;
    VirtualClock clock;
    Pc pc(clock);
    UltrasoundCard& card = pc.InstallCard(std::make_unique<UltrasoundCard>([&clock] { return clock.Now(); }));
    const bool limitGiven = maxSeconds > 0;
    RenderHost host(clock, card, writer, limitGiven ? maxSeconds : longestSeconds, progress);
    pc.SetHost(&host);
    try {
      play(pc, host, module, scratch.Path(), truePlayback);
    } catch (const HostShutdown&) {
      // The time limit: the song is longer than asked for, or (without a
      // limit) has not ended in all that time.
      cutShort = !limitGiven;
    } catch (...) {
      midLine = host.Recording();
      if (host.OutputFailed()) failing = &out;
      throw;
    }
    midLine = true;
    failing = &out;
    host.Finish();
    writer.Close();
    // Only now does the output take the render's place: until here, what was
    // there stays, and nothing is left of a render that failed.
    replacement.Commit();
    if (cutShort)
      std::cerr << "tarnwick: " << module << ": the song had not ended after " << MinutesSeconds(longestSeconds)
                << "; the render stops there (--seconds sets another limit)\n";
    return 0;
  } catch (...) {
    std::cerr << (midLine && progress ? "\n" : "") << "tarnwick: " << *failing << ": "
              << FailureMessage(std::current_exception()) << "\n";
  }
  return 1;
}

}  // namespace tw
