#pragma once
// The file side of an offline render: the card's frames converted to the
// file's rate and written, off the player's thread.
//
// The stream is cut into segments of a second or two, which converter threads
// take in turn, each channel of each segment a job of its own; a writer
// thread puts the results together in order and writes them. A segment is
// converted with a little of the sound before and after it, so that its
// filter sees what a converter run over the whole stream would: the samples
// are that converter's, but for the last bit of rounding (at most one step of
// 16 bits, on well under one sample in a thousand). The cuts fall on whole
// periods of the two rates, so no sample moves, and depend only on the count
// of frames, so a render is the same every time.
//
// A converter thread keeps one filter for all its segments, fed one after
// the other (designing a filter costs as much as converting seconds of
// sound): the filter forgets what came before within its reach, which the
// sound around each segment covers, and what it still holds back at a
// segment's end is pushed out with silence after the segment's own margin.
// The jobs go to the converters in turn, whatever the timing, so that each
// filter always sees the same sound: the file depends on the number of
// converters (in its last bit of rounding), never on the scheduling.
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
  // converters: threads that convert (at least 1).
  RenderEncoder(SoundFileWriter& writer, int converters = kConverters);
  // Abandons what is still queued (after a failure); Finish() writes it.
  ~RenderEncoder();
  RenderEncoder(const RenderEncoder&) = delete;
  RenderEncoder& operator=(const RenderEncoder&) = delete;

  // Hands over interleaved left/right frames made at the given rate; waits
  // while enough is queued. A failure of a converter or of the writer is
  // thrown here (or by Finish).
  void Push(std::vector<float> frames, double rate);
  // Converts and writes the rest (with what the filters hold back) and waits for it.
  void Finish();
  // An empty buffer for the next Push, with the room of one handed back
  // before: a render reuses a few buffers instead of asking for new memory
  // all the time, which costs most with many threads.
  std::vector<float> EmptyBuffer();

  // Threads that convert: the same on every machine, so that a render is.
  // Beyond four the player is the slower side anyway.
  static constexpr int kConverters = 4;

 private:
  using Frames = std::shared_ptr<const std::vector<float>>;
  // Frames [first, first + count) of a pushed buffer.
  struct Piece {
    Frames frames;
    size_t first, count;
  };
  // One channel of one segment.
  struct Job {
    int channel = 0;
    double rate = 0;
    size_t period = 0, periodOut = 0;  // the stream's
    std::vector<Piece> input;
    size_t skip = 0;           // output of the lead-in, dropped
    size_t keep = SIZE_MAX;    // output kept after it (all of it at the end of the stream)
    std::vector<int16_t> out;  // the result
    bool done = false;
  };
  // The stream at one rate, as far as it has been cut into segments.
  struct Stream {
    double rate = 0;
    size_t period = 0, periodOut = 0;  // input frames and output frames of one whole period
    size_t segment = 0, margin = 0;    // frames of a segment and of the sound around it
    std::deque<Piece> pieces;          // what may still be needed, from frame held on
    size_t held = 0, total = 0;
    size_t next = 0;                   // first frame of the next segment
  };

  void StartStream(double rate);
  void CutSegments(bool end);
  void Queue(size_t from, size_t to, bool end);
  void Convert(size_t lane);
  void Write();
  void Fail();

  // A spare buffer (frames or samples) handed back before, or an empty one.
  template <typename T>
  std::vector<T> TakeSpare(std::vector<std::vector<T>>& spares);

  SoundFileWriter& writer_;
  // Buffers handed back, behind a lock of their own (they come back from
  // wherever the last user lets go of them).
  std::mutex spareMutex_;
  std::vector<std::vector<float>> spareFrames_;
  std::vector<std::vector<int16_t>> spareSamples_;
  Stream stream_;  // the player's side only
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::deque<std::shared_ptr<Job>>> todo_;  // each converter's jobs not yet taken
  size_t nextLane_ = 0;                                  // the converter of the next job
  std::deque<std::shared_ptr<Job>> written_;  // every job not yet written, in file order (left, right, left, ...)
  bool abandon_ = false;
  bool ended_ = false;     // nothing more will be queued
  bool finished_ = false;  // all written
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;  // last: started once the rest is ready
};

}  // namespace tw
