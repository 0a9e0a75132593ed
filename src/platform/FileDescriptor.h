#pragma once
// One open POSIX file descriptor, closed when its owner goes. Move-only: the
// descriptor has exactly one owner at a time.
#include <utility>

namespace tw {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  // Takes over fd; a negative one (a failed open) holds nothing.
  explicit FileDescriptor(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  // Closes now. Returns the errno of a failed close (the descriptor is gone
  // either way), 0 when it closed cleanly or there was nothing to close.
  int Close() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace tw
