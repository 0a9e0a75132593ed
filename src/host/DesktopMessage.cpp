/*
 * Puts up an SDL error box and reports failure through its result.
 */
#include "host/DesktopMessage.h"

#include <exception>

#include "host/SdlLibrary.h"

namespace tw {

bool ShowDesktopMessage(const std::string& title, const std::string& message) {
  try {
    // SDL returns 0 on success; the null means no parent window.
    return Sdl().ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr) == 0;
  } catch (const std::exception&) {
    return false;  // no SDL, no message window
  }
}

}  // namespace tw
