#pragma once
// The file side of an offline render: the card's frames, converted to the
// file's rate where the two differ, rounded to 16 bits and written.
//
// At the file's own rate (True Playback's 44100 Hz) there is nothing to
// convert: each frame is rounded and written at once, on the player's thread,
// with no other thread and no hand-off.
//
// At another rate one converter thread takes the player's buffers in order,
// runs them through one filter for the whole stream (both channels) and
// writes the result: the file holds exactly what one converter over the whole
// stream gives, the same every time. The player goes on making the next
// buffer meanwhile; a few buffers queued keep it from waiting and the memory
// small, and each buffer being large (a second or more of sound) keeps the
// wake-ups between the two threads to about one a second.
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
  explicit RenderEncoder(SoundFileWriter& writer);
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

  // Buffers handed over and not yet converted, at most: the player waits
  // beyond them. Two let it fill one while the converter works on another.
  static constexpr size_t kQueuedBuffers = 2;

 private:
  // A buffer at a rate other than the file's; an empty one with end set
  // ends the stream at that rate (the filter gives what it holds back).
  struct Buffer {
    std::vector<float> frames;
    double rate = 0;
    bool end = false;
  };

  void Queue(Buffer buffer);
  // Waits until the converter has written everything queued.
  void Drain();
  void Convert();
  void Write(const std::vector<float>& frames);
  void GiveBack(std::vector<float> frames);

  SoundFileWriter& writer_;
  double streamRate_ = 0;       // the rate of what was pushed last (the player's side)
  bool converting_ = false;     // the converter has a stream it has not ended
  std::vector<int16_t> rounded_;  // the player's side, at the file's rate
  std::unique_ptr<CardResampler> resampler_;  // the converter's side
  std::vector<int16_t> converted_;            // the converter's side

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Buffer> queue_;  // not yet converted, in order
  bool busy_ = false;         // the converter holds a buffer taken from the queue
  std::vector<std::vector<float>> spare_;
  bool ended_ = false;    // nothing more will be queued
  bool abandon_ = false;  // stop at once
  std::exception_ptr failure_;
  std::thread thread_;  // started with the first buffer to convert
};

}  // namespace tw
