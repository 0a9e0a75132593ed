#pragma once
// The whole program run in-process on the headless host, in a fresh directory
// of its own (the emulated DOS's current directory, not the test's) that holds
// the default configuration, so it starts on its main screen.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/Program.h"
#include "platform/ControlFlow.h"
#include "host/HeadlessHost.h"
#include "support/DefaultConfiguration.h"
#include "support/TempDir.h"

namespace tw::test {

class RunningProgram {
 public:
  TempDir dir;
  HeadlessHost host;

  RunningProgram() {
    dir.Write("TARNWICK.CFG", kDefaultConfig);
    host.pc().dos.ChangeDirectory(dir.Path());
  }

  // Starts the program with that command tail and lets it draw its screen.
  void Start(const std::string& tail, double seconds = 1.0) {
    host.Start([tail](Pc& pc) { return RunProgram(pc, tail); });
    host.RunFor(seconds);
  }
  // The program's state while it runs, for a test that looks inside it
  // (StartWatched); null once it has ended.
  std::atomic<App*> app{nullptr};
  App& State() { return *app.load(); }

  // Starts the program as Start does, keeping its state in app.
  void StartWatched(const std::string& tail, double seconds = 1.0) {
    host.Start([this, tail](Pc& pc) {
      App a(pc);
      struct Forget {
        std::atomic<App*>& p;
        ~Forget() { p = nullptr; }
      } forget{app};
      app = &a;
      try {
        Guarded(a, [&] { StartUp(a, tail); });
        for (;;) Guarded(a, [&] { MainLoopPass(a); });
      } catch (const ProgramEnd& end) {
        return end.status;
      }
    });
    host.RunFor(seconds);
  }
  // Puts the module in the directory and starts the program on it.
  void StartOn(const std::string& name, const std::vector<uint8_t>& module, double seconds = 1.0) {
    dir.Write(name, module);
    Start(name, seconds);
  }
  // F10, then the letters, then a moment for the command.
  void Menu(const std::string& letters, double seconds = 1.0) {
    host.Key(KeyCode::F10);
    host.Type(letters);
    host.RunFor(seconds);
  }
};

}  // namespace tw::test
