#pragma once
// Start-up, the main loop and the ways the program ends.
#include <functional>
#include <string>

#include "app/App.h"

namespace tw {

// Runs the whole program on the given PC; returns the exit status.
int RunProgram(Pc& pc, const std::string& commandTail);

// Runs one step under the error trap: a failure shows its box; on "continue"
// the step is abandoned and false returned, on "stop" the run ends.
bool Guarded(App& app, const std::function<void()>& step);

void StartUp(App& app, const std::string& commandTail);
void MainLoopPass(App& app);
void LoadModule(App& app);
void FullRedraw(App& app);
// Tells the host which module is open (a window shows it in its title).
void ShowModuleName(App& app);
void InitialiseMouse(App& app);
void CheckBackup(App& app, bool& loaded);
[[noreturn]] void ExitProgram(App& app);
void SaveModule(App& app);
// The absolute path for a module name the user gave; wildcards are refused (64).
std::string ModulePath(App& app, const std::string& name);
// Raises error 53 for a name that does not exist.
void RequireFile(App& app, const std::string& path);

// Shows a status box for the lifetime of the object.
class StatusBox {
 public:
  StatusBox(Tui& tui, const std::string& message);
  ~StatusBox();
  void Close();
  StatusBox(const StatusBox&) = delete;
  StatusBox& operator=(const StatusBox&) = delete;

 private:
  Tui& tui_;
  bool open_ = true;
};

}  // namespace tw
