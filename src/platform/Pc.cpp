/*
 * Wires the devices to one clock and the host, and keeps input, screen and tick count live
 * whenever the program looks at the BIOS area or waits. Such looks go through PollFor, which also
 * notes how late a new tick was seen; ProgramTime subtracts that lateness.
 */
#include "platform/Pc.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "platform/UltrasoundCard.h"

namespace tw {

void RealClock::Sleep(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

Pc::Pc(Clock& c) : clock(c), speaker([&c] { return c.Now(); }) {
  bus.SetTimeSource([&c] { return c.Now(); });
  bus.Attach(speaker);
  bus.Attach(vga);
  // The callbacks look at host_ when they run, so the host may be set, changed or cleared after
  // construction.
  keyboard.SetFullBufferBeep([this] {
    if (host_) host_->Bell();
  });
  dos.SetBell([this] {
    if (host_) host_->Bell();
  });
  dos.SetShellRunner([this](const std::string& program, const std::string& banner) {
    return host_ ? host_->RunShell(*this, program, banner) : -1;
  });
}

Pc::~Pc() {
  if (card_) bus.Detach(*card_);
}

void Pc::SetHost(HostLink* host) { host_ = host; }

void Pc::Poll() { PollFor(false); }

void Pc::PollFor(bool readsTicks) {
  pollReadsTicks_ = readsTicks;
  if (host_)
    host_->Poll(*this);
  else if (clock.IsVirtual())
    clock.Sleep(0.001);  // without a host, each look at input lets a moment pass
  uint32_t ticks = clock.Ticks();
  // A program watching the tick count acts on a new tick from its edge on.
  if (readsTicks && static_cast<uint16_t>(ticks) != bios.Word(bios::kTickCount)) ArrivedAt(static_cast<double>(ticks) / kTickHz);
  bios.SetTicks(ticks);
}

double Pc::ProgramTime() {
  // With a tick due at 10.000 and seen at 10.003, a clock reading of 10.005 gives 10.002. The
  // maximum keeps time from running back when lateness_ grows.
  lastProgramTime_ = std::max(lastProgramTime_, clock.Now() - lateness_);
  return lastProgramTime_;
}

void Pc::ArrivedAt(double intended) { lateness_ = std::clamp(clock.Now() - intended, 0.0, kMostLateness); }

void Pc::Present() {
  if (host_) host_->Present(*this);
}

void Pc::Delay(double seconds) {
  if (clock.IsVirtual()) {
    clock.Sleep(seconds);
    Poll();
    return;
  }
  // The end is fixed once, so time spent in Poll counts towards the delay; sleeps of at most 2 ms
  // keep input responsive.
  double end = clock.Now() + seconds;
  for (;;) {
    Poll();
    double left = end - clock.Now();
    if (left <= 0) break;
    clock.Sleep(std::min(left, 0.002));
  }
}

uint8_t Pc::BiosByte(uint16_t offset) {
  PollFor(IsTickOffset(offset));
  return bios.Byte(offset);
}

uint16_t Pc::BiosWord(uint16_t offset) {
  // A word starting one byte before the tick count still takes in its first byte.
  PollFor(IsTickOffset(offset) || IsTickOffset(static_cast<uint16_t>(offset + 1)));
  return bios.Word(offset);
}

uint32_t Pc::TickCount() {
  PollFor(true);
  return clock.Ticks();
}

UltrasoundCard& Pc::InstallCard(std::unique_ptr<UltrasoundCard> card) {
  if (!card) throw std::invalid_argument("InstallCard: no card");
  // The old card leaves the bus before the assignment below destroys it.
  if (card_) bus.Detach(*card_);
  card_ = std::move(card);
  bus.Attach(*card_);
  return *card_;
}

}  // namespace tw
