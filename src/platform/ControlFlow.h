#pragma once
// Exceptions that steer the run rather than report a failure. Every error
// trap lets a ControlFlow through untouched.

namespace tw {

struct ControlFlow {};

// Thrown by a host from Poll to end the run at once (a test script that is
// done, the time limit of a render).
struct HostShutdown : ControlFlow {};

// Ends the program from inside a step: Exit (status 0) or an error stop.
struct ProgramEnd : ControlFlow {
  explicit ProgramEnd(int exitStatus) : status(exitStatus) {}
  int status;
};

}  // namespace tw
