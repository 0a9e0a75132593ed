#pragma once
// The emulated PC: one object per run, owning its BIOS data area, video memory,
// keyboard buffer, mouse driver, DOS services, I/O bus with its devices and,
// when the host installs one, the sound card.
#include <memory>

#include "platform/BiosDataArea.h"
#include "platform/Clock.h"
#include "platform/Dos.h"
#include "platform/HostLink.h"
#include "platform/IoBus.h"
#include "platform/Keyboard.h"
#include "platform/MouseDriver.h"
#include "platform/Speaker.h"
#include "platform/VgaPorts.h"
#include "platform/VideoMemory.h"

namespace tw {

class UltrasoundCard;

class Pc {
 public:
  explicit Pc(Clock& clock);
  ~Pc();
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  Clock& clock;
  BiosDataArea bios;
  VideoMemory video;
  Keyboard keyboard{bios};
  MouseDriver mouse;
  IoBus bus;
  Speaker speaker;
  VgaPorts vga;
  Dos dos;

  void SetHost(HostLink* host);
  HostLink* Host() const { return host_; }

  // Lets the host deliver input and show the screen; brings the tick count up to date.
  void Poll();
  // Whether the look that caused the current poll was at the tick count: a
  // program waiting for the next tick, which a host may sleep until.
  bool PollReadsTicks() const { return pollReadsTicks_; }
  // Shows the screen now.
  void Present();
  // Lets a fixed time pass, with input and screen kept live meanwhile.
  void Delay(double seconds);

  // How late the host may wake the program for a moment it waits for and the
  // program still act at that moment (see ProgramTime).
  static constexpr double kMostLateness = 0.004;
  // The moment the program is at, for what it does to a device that is
  // heard: the clock's time less how late the host woke it for the tick or
  // the moment it last waited for (at most kMostLateness), never before a
  // moment given out already. A real PC runs the program the instant its
  // timer ticks; a host thread wakes a little later, and by a different
  // amount each time. The program's own thread only.
  double ProgramTime();
  // A wait for `intended` is over: what follows was meant for that moment.
  void ArrivedAt(double intended);

  // The BIOS data area as the program reads it: input and clock bytes are live.
  uint8_t BiosByte(uint16_t offset);
  uint16_t BiosWord(uint16_t offset);
  uint32_t TickCount();

  // The sound card: the PC owns it and attaches it to the bus (a card
  // installed before is detached and goes). Card is null while none is in.
  UltrasoundCard& InstallCard(std::unique_ptr<UltrasoundCard> card);
  UltrasoundCard* Card() const { return card_.get(); }

 private:
  void PollFor(bool readsTicks);
  static bool IsTickOffset(uint16_t offset) { return offset >= bios::kTickCount && offset < bios::kTickCount + 4; }

  HostLink* host_ = nullptr;
  bool pollReadsTicks_ = false;
  double lateness_ = 0;
  double lastProgramTime_ = 0;
  std::unique_ptr<UltrasoundCard> card_;
};

}  // namespace tw
