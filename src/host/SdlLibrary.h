#pragma once
// SDL2, loaded into the process the first time a window, an audio device, a
// desktop message or SDL's log needs it: a render, which uses none of them,
// never pays for SDL and the fifty libraries it brings. Only the host's own
// sources include this (it names SDL's types).
#include <SDL.h>

namespace tw {

#define TW_SDL_FUNCTIONS(X)                                                                                       \
  X(AddEventWatch) X(CloseAudioDevice) X(CreateRGBSurfaceWithFormatFrom) X(CreateWindow) X(DelEventWatch)         \
  X(DestroyWindow) X(FillRect) X(FreeSurface) X(GetCurrentAudioDriver) X(GetDisplayUsableBounds) X(GetError)      \
  X(GetWindowDisplayMode) X(GetWindowSize) X(GetWindowSurface) X(InitSubSystem) X(LockSurface)                    \
  X(LogGetOutputFunction) X(LogSetOutputFunction) X(MapRGB) X(OpenAudioDevice) X(PauseAudioDevice) X(PollEvent)   \
  X(QuitSubSystem) X(SetHint) X(SetWindowMinimumSize) X(SetWindowTitle) X(ShowCursor) X(ShowSimpleMessageBox)     \
  X(StartTextInput) X(UnlockSurface) X(UpdateWindowSurface) X(UpdateWindowSurfaceRects) X(UpperBlitScaled)        \
  X(WaitEventTimeout)

// SDL's functions the program calls, by their names without the prefix.
struct SdlLibrary {
#define TW_SDL_MEMBER(name) decltype(&SDL_##name) name = nullptr;
  TW_SDL_FUNCTIONS(TW_SDL_MEMBER)
#undef TW_SDL_MEMBER
};

// The library, loaded on the first call and kept for the life of the
// process. Throws std::runtime_error, saying why, when SDL2 cannot be loaded
// (every later call tries again).
const SdlLibrary& Sdl();

}  // namespace tw
