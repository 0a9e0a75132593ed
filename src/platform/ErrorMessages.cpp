/*
 * Turns a failure into the text shown to the user. A caught exception is reduced to a DOS-style
 * error number where it carries one or an errno, and that number is looked up in a fixed table.
 * Exceptions with neither keep their own text.
 */
#include "platform/ErrorMessages.h"

#include <map>
#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/RuntimeError.h"

namespace tw {

std::string DosErrorMessage(ErrorNumber errorNumber) {
  using enum ErrorNumber;
  static const std::map<ErrorNumber, const char*> messages = {
      {kOverflow, "Overflow"},
      {kOutOfMemory, "Out of memory"},
      {kSubscriptOutOfRange, "Subscript out of range"},
      {kDivisionByZero, "Division by zero"},
      {kOutOfStringSpace, "Out of string space"},
      {kDeviceTimeout, "Device timeout"},
      {kDeviceFault, "Device fault"},
      {kOutOfPaper, "Out of paper"},
      {kBadFileNameOrNumber, "Bad filename or number"},
      {kFileNotFound, "File not found"},
      {kFileAlreadyOpen, "File already open"},
      {kDeviceIoError, "Device I/O error"},
      {kFileAlreadyExists, "File already exists"},
      {kDiskFull, "Disk full"},
      {kInputPastEndOfFile, "Input past end of file"},
      {kBadRecordNumber, "Bad Record number"},
      {kBadFileName, "Bad file name"},
      {kTooManyFiles, "Too many files"},
      {kDeviceUnavailable, "Device unavailable"},
      {kCommunicationBufferOverflow, "Communication-buffer overflow"},
      {kPermissionDenied, "Permission denied"},
      {kDiskNotReady, "Disk not ready"},
      {kDiskMediaError, "Disk-media error"},
      {kRenameAcrossDisks, "Rename across disks"},
      {kPathFileAccessError, "Path/File access error"},
      {kPathNotFound, "Path not found"},
  };
  auto it = messages.find(errorNumber);
  if (it != messages.end()) return it->second;
  // Reached for numbers without a table entry: kInternalError gives "Internal error number 51".
  return "Internal error number " + std::to_string(NumberOf(errorNumber));
}

std::string FailureMessage(const std::exception_ptr& failure) {
  try {
    // Rethrowing lets the handlers below sort the failure by type. It must hold an exception,
    // since rethrowing a null pointer is undefined. The first matching handler wins, so
    // system_error and bad_alloc have to stand before their base std::exception.
    std::rethrow_exception(failure);
  } catch (const RuntimeError& e) {
    return DosErrorMessage(e.Number());
  } catch (const std::system_error& e) {
    const std::error_category& category = e.code().category();
    // Only values of these two categories are taken as errno; another category numbers its errors
    // its own way, so its value would pick an unrelated message.
    if (category == std::generic_category() || category == std::system_category())
      return DosErrorMessage(DosErrorFromErrno(e.code().value()));
    return e.what();
  } catch (const std::bad_alloc&) {
    return DosErrorMessage(ErrorNumber::kOutOfMemory);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Internal error";
  }
}

}  // namespace tw
