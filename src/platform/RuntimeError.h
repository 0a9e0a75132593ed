#pragma once
// A failure the program reports through its error box: carries the DOS-style
// error number (53 file not found, 61 disk full, 70 permission denied, ...).
#include <stdexcept>
#include <string>

#include "platform/ErrorNumber.h"

namespace tw {

class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(ErrorNumber number, const std::string& detail = {})
      : std::runtime_error(detail.empty() ? "error " + std::to_string(NumberOf(number)) : detail), number_(number) {}
  ErrorNumber Number() const { return number_; }

 private:
  ErrorNumber number_;
};

// Maps an errno value to the DOS error number the error box shows.
ErrorNumber DosErrorFromErrno(int err);

}  // namespace tw
