#pragma once
// What tarnwick --render makes sure of before it writes anything: the module
// is a song it can play, and the output is neither the module nor another
// module (nor anything but a file).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw {

// A file the render refuses, and why, in the error box's words where it has
// them: "tarnwick: FILE: REASON".
struct RenderRefusal {
  std::string file;
  std::string reason;
  bool reasonNamesFile = false;  // a whole sentence: "a.mod is an XM module, not a MOD."
  std::string Text() const { return reasonNamesFile ? reason : file + ": " + reason; }
};

// Why a file with these first bytes (up to the module header's 1084) and this
// length is no song to play; nothing for a module that plays.
std::optional<std::string> WhyNoSong(const std::vector<uint8_t>& head, uint64_t length);

// Whether a file with these first bytes is a module of any kind: written over
// only when asked to.
bool HoldsModule(const std::vector<uint8_t>& head, uint64_t length);
// Whether a name ends as module files are named (".mod", ".xm", ...).
bool HasModuleExtension(const std::string& name);

// The module can be read and is a song; the output, a name in the process's
// directory, can take the render without losing anything: it is not the
// module (through any link or "..") and, unless force, neither named as a
// module nor holding one. The first refusal found, or nothing.
std::optional<RenderRefusal> CheckRender(const std::string& out, const std::string& module, bool force);

}  // namespace tw
