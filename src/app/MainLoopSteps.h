#pragma once
// The steps of one pass of the main loop besides reading the key.
#include <string>

#include "app/App.h"

namespace tw {

// The left button on the menu bar or a pane: activates or drags a pane.
// Returns true when the press asks for the menu.
bool MouseStep(App& app);
// Tab, Shift+Tab and the active pane's keys.
void KeyStep(App& app, const std::string& key);
// Keys that open the menu bar on a terminal (F10, F9, Alt+letter). May change key.
bool MenuKeyRequested(App& app, std::string& key);
// Runs the pull-down menus and the chosen command.
void MenuStep(App& app);

}  // namespace tw
