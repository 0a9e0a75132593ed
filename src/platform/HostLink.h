#pragma once
// What the emulated PC asks of the real machine under it (the terminal, or the
// headless host of tests and offline rendering).
#include <string>

#include "platform/ControlFlow.h"

namespace tw {

class Pc;

class HostLink {
 public:
  virtual ~HostLink() = default;
  // Called whenever the program looks at input or the clock: the host delivers
  // pending input into the PC and shows a changed screen. When nothing happens
  // for a while, the host waits briefly on its input so polling costs no CPU.
  virtual void Poll(Pc& pc) = 0;
  // Shows the screen now (a status box over a long operation).
  virtual void Present(Pc& pc) = 0;
  // The console bell.
  virtual void Bell() = 0;
  // Hands the terminal to a command interpreter and waits for it to end.
  virtual int RunShell(Pc& pc, const std::string& program, const std::string& banner) = 0;
  // The name of the module now open, for a host that shows it (a window title).
  virtual void ShowModuleName(const std::string& name) { (void)name; }
  // Whether the program takes keys as text now (a name field has the focus):
  // a paste is then given to it whole.
  virtual void TextEntry(bool on) { (void)on; }
};

}  // namespace tw
