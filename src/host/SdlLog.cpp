/*
 * Takes over SDL's log callback and turns each message into a line of priority and text, which
 * goes to the sink at once or, while held, into a list written on release. One mutex covers the
 * held flag, the list and the calls to the sink, so a sink must not call Hold or Release, nor log
 * through SDL.
 */
#include "host/SdlLog.h"

#include <cstdio>
#include <exception>

#include "host/SdlLibrary.h"

namespace tw {

namespace {

// As SDL names the priorities on its own output.
const char* PriorityName(int priority) {
  switch (priority) {
    case SDL_LOG_PRIORITY_VERBOSE: return "VERBOSE";
    case SDL_LOG_PRIORITY_DEBUG: return "DEBUG";
    case SDL_LOG_PRIORITY_INFO: return "INFO";
    case SDL_LOG_PRIORITY_WARN: return "WARN";
    case SDL_LOG_PRIORITY_ERROR: return "ERROR";
    case SDL_LOG_PRIORITY_CRITICAL: return "CRITICAL";
    default: return "LOG";
  }
}

void ToStandardError(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

SdlLog::SdlLog(Sink sink) : sink_(sink ? std::move(sink) : Sink(ToStandardError)) {
  // Without SDL there is nothing to take messages from.
  try {
    Sdl();
  } catch (const std::exception&) {
    // hooked_ stays false, so the destructor leaves SDL's output alone even if SDL gets loaded
    // later.
    return;
  }
  hooked_ = true;
  SDL_LogOutputFunction previous = nullptr;
  Sdl().LogGetOutputFunction(&previous, &previousData_);
  previous_ = reinterpret_cast<void (*)(void*, int, int, const char*)>(previous);
  // SDL keeps this object's address as user data, so the object must stay in place until the
  // destructor puts the previous output back.
  Sdl().LogSetOutputFunction(
      [](void* self, int, SDL_LogPriority priority, const char* message) {
        static_cast<SdlLog*>(self)->Take(priority, message);
      },
      this);
}

SdlLog::~SdlLog() {
  if (hooked_) Sdl().LogSetOutputFunction(reinterpret_cast<SDL_LogOutputFunction>(previous_), previousData_);
  Release();
}

void SdlLog::Take(int priority, const char* message) {
  std::string line = std::string(PriorityName(priority)) + ": " + (message ? message : "");
  std::lock_guard lock(mutex_);
  if (!held_) {
    sink_(line + "\n");
    return;
  }
  for (Kept& k : kept_)
    if (k.line == line) {
      ++k.times;
      return;
    }
  // A line that finds no room is counted each time it comes, since its text is not remembered.
  if (kept_.size() < kMostKept) kept_.push_back({std::move(line), 1});
  else ++leftOut_;
}

void SdlLog::Hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void SdlLog::Release() {
  std::lock_guard lock(mutex_);
  held_ = false;
  WriteKept();
}

void SdlLog::WriteKept() {
  for (const Kept& k : kept_) {
    std::string line = k.line;
    if (k.times > 1) line += " (" + std::to_string(k.times) + " times)";
    sink_(line + "\n");
  }
  if (leftOut_ > 0) {
    std::string line = std::to_string(leftOut_);
    line += " more messages from SDL left out";
    sink_("(" + line + ")\n");
  }
  kept_.clear();
  leftOut_ = 0;
}

}  // namespace tw
