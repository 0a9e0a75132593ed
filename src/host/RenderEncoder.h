#pragma once
// The file side of an offline render: the card's frames, converted to the
// file's rate where the two differ, rounded to 16 bits and written.
//
// At the file's own rate (True Playback's 44100 Hz) there is nothing to
// convert: each frame is rounded and written at once, on the player's thread,
// with no other thread and no hand-off.
//
// At another rate each channel runs through one filter of its own over the
// whole stream, buffer after buffer, and the two channels are put together
// and written: the file holds exactly what one converter over the whole
// stream gives (a filter treats each channel on its own), the same every
// time. That is done either on the caller's thread, in Push, with one
// filter for both channels, which costs the least CPU, or on two converter
// threads, one per channel, which take the buffers in order while the
// caller makes the next; whichever finishes a buffer second writes it. A few
// buffers in flight keep the memory small, and each being large (a second
// or more of sound) keeps the wake-ups between the threads to about one a
// second each.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tw {

class CardResampler;
class SoundFileWriter;

class RenderEncoder {
 public:
  // Where the converting is done: on threads of its own, or on the caller's
  // (in Push and Finish). The file is the same either way.
  enum class Converters { kThreads, kCallersThread };
  explicit RenderEncoder(SoundFileWriter& writer, Converters converters = Converters::kThreads);
  // Abandons what is still queued (after a failure); Finish() writes it.
  ~RenderEncoder();
  RenderEncoder(const RenderEncoder&) = delete;
  RenderEncoder& operator=(const RenderEncoder&) = delete;

  // Hands over interleaved left/right frames made at the given rate; waits
  // while enough is queued. A failure of the converter or of the writer is
  // thrown here (or by Finish).
  void Push(std::vector<float> frames, double rate);
  // Converts and writes the rest (with what the filter holds back) and waits for it.
  void Finish();
  // An empty buffer for the next Push, with the room of one handed back
  // before: a render reuses a few buffers instead of asking for new memory
  // all the time.
  std::vector<float> EmptyBuffer();

  // Buffers handed over and not yet written, at most: the player waits
  // beyond them. Three let it fill one while the converters work on others.
  static constexpr size_t kBuffersInFlight = 3;

 private:
  // A buffer at a rate other than the file's; an empty one with end set
  // ends the stream at that rate (the filters give what they hold back).
  struct Buffer {
    std::vector<float> frames;
    double rate = 0;
    bool end = false;
    std::vector<int16_t> out[2];  // each channel's converted samples
    int done = 0;                 // channels converted
  };

  void Queue(std::shared_ptr<Buffer> buffer);
  // Waits until the converters have written everything queued.
  void Drain();
  void Convert(size_t channel);
  // Runs one channel of a buffer through that channel's filter.
  void ConvertChannel(size_t channel, Buffer& buffer);
  // Converts and writes a buffer on the caller's thread.
  void ConvertHere(Buffer& buffer);
  // Puts a converted buffer's channels together and writes them.
  void WriteConverted(Buffer& buffer);
  void Write(const std::vector<float>& frames);
  void GiveBack(std::vector<float> frames);
  void Fail();

  SoundFileWriter& writer_;
  double streamRate_ = 0;         // the rate of what was pushed last (the player's side)
  bool converting_ = false;       // the converters have a stream not yet ended
  std::vector<int16_t> rounded_;  // the player's side, at the file's rate
  const bool threaded_;
  std::unique_ptr<CardResampler> stereo_;        // the caller's thread's, for both channels
  std::unique_ptr<CardResampler> resampler_[2];  // each converter's own
  std::vector<float> in_[2];                     // each converter's one channel of the input
  std::vector<int16_t> interleaved_;             // the side that writes

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Buffer>> queue_;  // not yet taken by both converters, in order
  uint64_t first_ = 0;                         // the number of queue_'s first buffer in the stream of buffers
  uint64_t next_[2] = {0, 0};                  // the buffer each converter takes next
  size_t inFlight_ = 0;                        // queued and not yet written
  std::vector<std::vector<float>> spare_;
  bool ended_ = false;    // nothing more will be queued
  bool abandon_ = false;  // stop at once
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;  // started with the first buffer to convert
};

}  // namespace tw
