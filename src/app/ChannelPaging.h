#pragma once
// The Patterns pane through a module of more than four channels, four at a
// time: Left and Right, or a press on the arrows of the frame's label.
#include "app/App.h"

namespace tw {

// Whether the module has more channels than the pane shows at once.
bool HasChannelPages(const App& app);
// Shows the four channels before (step -1) or after (step +1) the ones shown:
// the rows are read again from the new first channel and drawn with the
// frame's label, the cursor row and the top row kept. Past either end it
// beeps and changes nothing; a read that fails leaves the page as it was.
// With Edit Patterns on, the cell cursor moves with the page, to the channel
// as far into it.
void PageChannels(App& app, int step);
// Shows the channels from first on (a read that fails leaves the page as it
// was), the cell cursor on cursorChannel, kept inside the page.
void ShowChannelPage(App& app, int first, int cursorChannel);

}  // namespace tw
