#pragma once
// The file side of an offline render: the card's frames, converted to the
// file's rate where the two differ, rounded to 16 bits and written, all on
// the player's thread.
//
// At the file's own rate (True Playback's 44100 Hz) there is nothing to
// convert: each frame is rounded and written at once.
//
// At another rate both channels run through one filter over the whole
// stream, buffer after buffer: the file holds exactly what one converter over
// the whole stream gives, the same every time. A converter thread per
// channel would shorten the wall time on idle cores but costs more CPU in
// all, and a render is one of many on a busy machine as often as not.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tw {

class CardResampler;
class SoundFileWriter;

class RenderEncoder {
 public:
  explicit RenderEncoder(SoundFileWriter& writer);
  ~RenderEncoder();
  RenderEncoder(const RenderEncoder&) = delete;
  RenderEncoder& operator=(const RenderEncoder&) = delete;

  // Converts and writes interleaved left/right frames made at the given
  // rate. A failure of the converter or of the writer is thrown here (or by
  // Finish).
  void Push(std::vector<float> frames, double rate);
  // Converts and writes the rest (with what the filter holds back).
  void Finish();
  // An empty buffer for the next Push, with the room of one handed back
  // before: a render reuses its buffers instead of asking for new memory
  // all the time.
  std::vector<float> EmptyBuffer();

  // Buffers kept for reuse, at most.
  static constexpr size_t kBuffersKept = 3;

 private:
  // Ends the stream at the rate being converted: the filter gives what it holds back.
  void EndConversion();
  void Convert(const std::vector<float>& frames, bool end);
  void Write(const std::vector<float>& frames);
  void GiveBack(std::vector<float> frames);

  SoundFileWriter& writer_;
  double streamRate_ = 0;         // the rate of what was pushed last (the player's side)
  std::vector<int16_t> rounded_;  // at the file's rate
  std::unique_ptr<CardResampler> stereo_;  // the stream being converted, both channels
  std::vector<int16_t> converted_;
  std::vector<std::vector<float>> spare_;
};

}  // namespace tw
