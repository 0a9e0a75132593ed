/*
 * Closes a descriptor at most once and hands back the close's errno.
 */
#include "platform/FileDescriptor.h"

#include <unistd.h>

#include <cerrno>

namespace tw {

int FileDescriptor::Close() noexcept {
  if (fd_ < 0) return 0;
  const int fd = std::exchange(fd_, -1);
  return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace tw
