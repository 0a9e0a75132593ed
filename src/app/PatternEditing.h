#pragma once
// Edit > Edit Patterns: the Patterns pane's cell cursor, note entry and the
// other cell edits, blocks, new patterns, and the Sequence pane's edits. Every
// change goes into the working copy as one step Undo takes back.
#include <string>

#include "app/App.h"

namespace tw {

// Shows the setting as the item's check mark.
void ShowEditPatternsCheck(App& app);
// Turns editing on or off; the Patterns pane shows or loses its cursor.
void ToggleEditPatterns(App& app);

// The Patterns pane's keys while editing; false for a key the pane's usual
// keys take (Up, Down, Home, End, PgUp, PgDn, + and -).
bool PatternEditKey(App& app, const std::string& key);
// The Sequence pane's keys while editing; false for the usual ones.
bool SequenceEditKey(App& app, const std::string& key);
// A press of the left button on the Patterns pane's lines while editing: the
// cursor goes to the cell, and a drag marks a block. False when the press was
// not on a cell.
bool PatternEditPress(App& app, int row, int col);

// The block commands (their keys and the Edit menu's items). Without a block
// marked, the cursor's cell is the block.
void CopyBlock(App& app);
void CutBlock(App& app);
void PasteBlock(App& app);

}  // namespace tw
