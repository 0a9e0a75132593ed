#pragma once
// Edit > Undo and Edit > Redo, and the record of the song's states every
// command that changes the song keeps for them.
#include <functional>
#include <memory>
#include <string>

#include "app/App.h"

namespace tw {

// Runs edit, a command that may change the song. When it changed the working
// copy's bytes, the bytes the copy held before become the step Undo goes back
// to; the unsaved-edit state, the information panel and the Edit menu follow.
void EditSong(App& app, const std::function<void()>& edit);

// A song just opened, made or recovered: the history starts again with it.
// module is where it is saved; saved, whether that file holds it.
void StartHistory(App& app, std::shared_ptr<ModuleOnDisk> module, bool saved);
// The history of the new song File > New and start-up give.
void StartUntitledHistory(App& app);

// File > New, a step Undo can take back.
void NewSongCommand(App& app);
// Edit > Undo and Edit > Redo (and their keys): the error beep when there is
// nothing to undo or redo.
void UndoCommand(App& app);
void RedoCommand(App& app);

// The module file's name or stamp changed (a Save, a Save As): the song's
// name, the working copy's record and the unsaved-edit state follow.
void ModuleFileChanged(App& app);

// The main screen's keys for Undo (Alt+Backspace, Ctrl+U) and Redo
// (Ctrl+Y): runs the command and empties key; false for any other key.
bool UndoKeyStep(App& app, std::string& key);

// Greys Undo and Redo when there is nothing to undo or redo.
void ShowUndoItems(App& app);

// Whether the song is untitled (the new song, a recovered backup that could
// not tell its module): Save asks for a name.
bool SongUntitled(const App& app);

}  // namespace tw
