#pragma once
// The file side of an offline render: the card's frames converted to the
// file's rate and written, off the player's thread. Each channel has a
// converter and a thread of its own, and a third thread interleaves and
// writes, so the player, both conversions and the writing all go on at once.
// The chunks are handled in order, so the file holds the same samples as one
// converter for both channels gives, in line.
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

class SoundFileWriter;

class RenderEncoder {
 public:
  explicit RenderEncoder(SoundFileWriter& writer);
  // Abandons what is still queued (after a failure); Finish() writes it.
  ~RenderEncoder();
  RenderEncoder(const RenderEncoder&) = delete;
  RenderEncoder& operator=(const RenderEncoder&) = delete;

  // Hands over interleaved left/right frames made at the given rate; waits
  // while enough is queued. A failure of a converter or of the writer is
  // thrown here (or by Finish).
  void Push(std::vector<float> frames, double rate);
  // An empty buffer for the next Push: one handed back by the converters,
  // its room kept, or a new one.
  std::vector<float> EmptyBuffer();
  // Converts and writes the rest (with what the filters hold back) and waits for it.
  void Finish(double rate);

 private:
  struct Chunk {
    std::vector<float> frames;  // interleaved stereo
    double rate = 0;
    bool last = false;
  };
  // One channel's converted samples of a chunk.
  struct Converted {
    std::shared_ptr<Chunk> chunk;
    std::vector<int16_t> samples;
  };
  struct Channel {
    std::deque<std::shared_ptr<Chunk>> inbox;
    std::deque<Converted> outbox;
    std::vector<std::vector<int16_t>> spare;  // emptied sample buffers, for reuse
  };

  void Convert(int channel);
  void Write();
  void Fail();

  SoundFileWriter& writer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Channel channels_[2];
  std::vector<std::vector<float>> spareFrames_;
  bool abandon_ = false;
  bool finished_ = false;
  std::exception_ptr failure_;
  std::thread threads_[3];  // last: started once the rest is ready
};

}  // namespace tw
