#pragma once
// Moving a pane: by dragging its title with the mouse, or with the arrow keys.
#include "app/App.h"

namespace tw {

// The left button went down on the active pane's top frame row.
void DragPane(App& app, int pane, int pointerRow, int pointerCol);
// Moves the active pane with the keyboard.
void KeyboardPlacement(App& app);

}  // namespace tw
