#include "host/SdlLibrary.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace tw {

namespace {

// The run-time library's name, as the linker would have recorded it.
constexpr const char* kSdlSoname = "libSDL2-2.0.so.0";

SdlLibrary Load() {
  // Never closed: SDL's threads and handlers may outlive any one user.
  void* handle = ::dlopen(kSdlSoname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    throw std::runtime_error(std::string("cannot load SDL2: ") + (why ? why : kSdlSoname));
  }
  SdlLibrary sdl;
#define TW_SDL_LOOK_UP(name)                                                                   \
  sdl.name = reinterpret_cast<decltype(sdl.name)>(::dlsym(handle, "SDL_" #name));              \
  if (!sdl.name) throw std::runtime_error(std::string(kSdlSoname) + " has no SDL_" #name);
  TW_SDL_FUNCTIONS(TW_SDL_LOOK_UP)
#undef TW_SDL_LOOK_UP
  return sdl;
}

}  // namespace

const SdlLibrary& Sdl() {
  // Filled once, thread-safely, and never changed after.
  static const SdlLibrary library = Load();
  return library;
}

}  // namespace tw
