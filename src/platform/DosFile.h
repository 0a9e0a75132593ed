#pragma once
// One open DOS file handle, closed when its owner goes, so that no path out of
// a read or a copy (an error included) leaves the handle open. Move-only.
#include <string>
#include <utility>

#include "platform/Dos.h"

namespace tw {

class DosFile {
 public:
  DosFile() = default;
  // Takes over a handle dos gave out; a negative one holds nothing.
  DosFile(Dos& dos, int handle) noexcept : dos_(handle < 0 ? nullptr : &dos), handle_(handle < 0 ? -1 : handle) {}
  static DosFile Open(Dos& dos, const std::string& path, OpenMode mode) { return {dos, dos.Open(path, mode)}; }
  // A close that fails here is not reported: the owner is going, usually
  // with an error of its own on the way. Close first to hear of it.
  ~DosFile() { Discard(); }
  DosFile(DosFile&& other) noexcept
      : dos_(std::exchange(other.dos_, nullptr)), handle_(std::exchange(other.handle_, -1)) {}
  DosFile& operator=(DosFile&& other) noexcept {
    if (this != &other) {
      Discard();
      dos_ = std::exchange(other.dos_, nullptr);
      handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
  }
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  int Handle() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ >= 0; }
  // Closes now; a failing close raises RuntimeError as Dos::Close does.
  void Close() {
    if (handle_ < 0) return;
    Dos& dos = *std::exchange(dos_, nullptr);
    dos.Close(std::exchange(handle_, -1));
  }
  // Gives the handle up to the caller, who closes it from then on.
  int Release() noexcept {
    dos_ = nullptr;
    return std::exchange(handle_, -1);
  }

 private:
  void Discard() noexcept {
    try {
      Close();
    } catch (...) {
    }
  }

  Dos* dos_ = nullptr;
  int handle_ = -1;
};

}  // namespace tw
