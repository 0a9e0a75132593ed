#pragma once
// The messages of the DOS-style error numbers (53 "File not found", 70
// "Permission denied", ...), shared by the error box and the command line, and
// the message for a caught failure.
#include <exception>
#include <string>

#include "platform/ErrorNumber.h"

namespace tw {

// "Internal error number N" for a number without a message of its own.
std::string DosErrorMessage(ErrorNumber errorNumber);

// A RuntimeError's number's message, a failed system call's errno's, else the
// exception's own text.
std::string FailureMessage(const std::exception_ptr& failure);

}  // namespace tw
