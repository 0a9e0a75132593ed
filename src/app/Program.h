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
// file, when given, is named in the box.
bool Guarded(App& app, const std::function<void()>& step, const std::string& file = {});

void StartUp(App& app, const std::string& commandTail);
void MainLoopPass(App& app);
// Opens the named module, or the new song for an empty name. A module that
// cannot be opened changes nothing: song, name and working copy stay.
// Returns whether it was opened.
bool LoadModule(App& app, const std::string& name);
// Picks the player the True Playback setting names; called whenever it changes.
void ChoosePlayer(App& app);

// Loads the song's samples into the card as the chosen player needs them.
// A sample too large is reported when toldSlot is 0 (all) or its slot; -1 tells none.
void UploadModuleSamples(App& app, const WorkingCopy& copy, int toldSlot = 0);
// Shows the True Playback setting as the check mark of its menu item.
void ShowTruePlaybackCheck(App& app);
void FullRedraw(App& app);
// Tells the host which module is open (a window shows it in its title).
void ShowModuleName(App& app);
void InitialiseMouse(App& app);
// Opens and locks the working copy for the run; a second program in the
// directory is told so and ends here.
WorkingCopy::Claimed ClaimWorkingCopy(App& app);
void CheckBackup(App& app, WorkingCopy::Claimed claimed, bool& loaded);
[[noreturn]] void ExitProgram(App& app);
// Saves the song under path (a link there is followed) and makes it the
// song's module file. The working copy itself and what is no file (a FIFO, a
// device) are refused.
void SaveModuleAs(App& app, const std::string& path);
// Asks "Save changes?" when accepted edits were not saved; false when the
// user went back (or the save failed) and the command is not to go on.
bool SettleUnsavedEdits(App& app);
// The absolute path for a module name the user gave; wildcards are refused (64).
std::string ModulePath(App& app, const std::string& name);
// ModulePath for a name to save under, without the blanks before and after
// it: blanks only, a directory ("/" at the end, "." or ".."), wildcards and
// the working copy are no file name (64); a FIFO or device is refused (75).
std::string SaveAsPath(App& app, const std::string& name);
// Raises error 53 for a name that does not exist.
void RequireFile(App& app, const std::string& path);

}  // namespace tw
