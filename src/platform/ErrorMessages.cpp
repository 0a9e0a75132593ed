#include "platform/ErrorMessages.h"

#include <map>
#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/RuntimeError.h"

namespace tw {

std::string DosErrorMessage(int errorNumber) {
  static const std::map<int, const char*> messages = {
      {6, "Overflow"},
      {7, "Out of memory"},
      {9, "Subscript out of range"},
      {11, "Division by zero"},
      {14, "Out of string space"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {27, "Out of paper"},
      {52, "Bad filename or number"},
      {53, "File not found"},
      {55, "File already open"},
      {57, "Device I/O error"},
      {58, "File already exists"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {63, "Bad Record number"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {69, "Communication-buffer overflow"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {74, "Rename across disks"},
      {75, "Path/File access error"},
      {76, "Path not found"},
  };
  auto it = messages.find(errorNumber);
  if (it != messages.end()) return it->second;
  return "Internal error number " + std::to_string(errorNumber);
}

std::string FailureMessage(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const RuntimeError& e) {
    return DosErrorMessage(e.Number());
  } catch (const std::system_error& e) {
    const std::error_category& category = e.code().category();
    if (category == std::generic_category() || category == std::system_category())
      return DosErrorMessage(DosErrorFromErrno(e.code().value()));
    return e.what();
  } catch (const std::bad_alloc&) {
    return DosErrorMessage(7);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Internal error";
  }
}

}  // namespace tw
