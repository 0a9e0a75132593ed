#pragma once
// SDL's own messages (a driver's warnings, such as the disk audio driver's
// notice each time the device opens). They go to standard error as SDL writes
// them, but while held (the terminal shows the full screen, and they would
// land on it) they are kept and written on Release, once the terminal is
// given back. A message said again is kept once, with a count.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class SdlLog {
 public:
  // Distinct messages kept while held; those past it are only counted.
  static constexpr size_t kMostKept = 64;
  // Gets each message as one line, newline included.
  using Sink = std::function<void(std::string_view line)>;

  // Takes SDL's log output over until destroyed. Without a sink the lines go
  // to standard error.
  explicit SdlLog(Sink sink = {});
  // Writes what is still kept and gives SDL its output back.
  ~SdlLog();
  SdlLog(const SdlLog&) = delete;
  SdlLog& operator=(const SdlLog&) = delete;

  // From now on messages are kept instead of written.
  void Hold();
  // Writes the kept messages, in the order they first came; from now on each
  // is written as it comes.
  void Release();

 private:
  struct Kept {
    std::string line;  // without the newline
    int times;
  };
  void Take(int priority, const char* message);
  void WriteKept();  // under the lock

  Sink sink_;
  std::mutex mutex_;  // SDL logs from its own threads too
  bool held_ = false;
  std::vector<Kept> kept_;
  int leftOut_ = 0;
  void (*previous_)(void*, int, int, const char*) = nullptr;
  void* previousData_ = nullptr;
  bool hooked_ = false;  // SDL was there to take its messages from
};

}  // namespace tw
