#pragma once
// A PC in virtual time with the sound card at 240h, a module in a working copy
// of its own, and a host that lets 1 ms pass on every poll and types keys at
// set times. The card's register traffic is read back from the bus trace.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "editors/PlayingPanes.h"
#include "model/Configuration.h"
#include "model/ModuleFile.h"
#include "model/Song.h"
#include "platform/Clock.h"
#include "platform/GusRegisters.h"
#include "platform/HostLink.h"
#include "platform/Keyboard.h"
#include "platform/Pc.h"
#include "platform/UltrasoundCard.h"
#include "sound/GusDriver.h"
#include "model/SampleMap.h"
#include "support/TempDir.h"
#include "tui/Tui.h"

namespace tw::test {

// Virtual time. Made live, it says it is a real clock and every sleep ends
// a little late, as a host thread wakes; the card then takes the moments
// the program meant its writes for, as it does when heard.
class RigClock final : public Clock {
 public:
  static constexpr double kLateWake = 0.0003;
  bool live = false;
  double Now() const override { return now_; }
  void Sleep(double seconds) override {
    if (seconds > 0) Advance(seconds + (live ? kLateWake : 0));
  }
  bool IsVirtual() const override { return !live; }
  void Advance(double seconds) { now_ += seconds; }

 private:
  double now_ = 0;
};

class ScriptedHost final : public HostLink {
 public:
  static constexpr double kTimeLimit = 600;
  explicit ScriptedHost(RigClock& clock) : clock_(clock) {}
  // Types the key when virtual time reaches the given second.
  void KeyAt(double time, char ch) { keys_.push_back({time, ch}); }
  // Runs on every poll (after the time step).
  std::function<void(Pc&)> onPoll;

  void Poll(Pc& pc) override {
    clock_.Advance(0.001);
    double now = clock_.Now();
    for (auto it = keys_.begin(); it != keys_.end();) {
      if (it->time <= now) {
        KeyEvent k;
        if (it->ch == 27)
          k.code = KeyCode::Escape;
        else
          k.ch = static_cast<unsigned char>(it->ch);
        pc.keyboard.Press(k);
        it = keys_.erase(it);
      } else {
        ++it;
      }
    }
    if (onPoll) onPoll(pc);
    // A player that never ends fails its test instead of hanging it.
    if (now > kTimeLimit) throw std::runtime_error("virtual time limit reached");
  }
  void Present(Pc&) override {}
  void Bell() override {}
  int RunShell(Pc&, const std::string&, const std::string&) override { return -1; }

 private:
  struct Key {
    double time;
    char ch;
  };
  RigClock& clock_;
  std::vector<Key> keys_;
};

// A voice start as the card saw it: the control write that cleared both stop bits.
struct VoiceStart {
  double time;
  int voice;
  uint32_t address;  // current address written before it
  uint32_t loopStart;
  uint32_t end;
  uint8_t mode;
};
// A 16- or 8-bit register write with the voice selected at the time.
struct RegisterWrite {
  double time;
  int voice;
  uint8_t reg;
  uint16_t value;
};

class SoundRig {
 public:
  explicit SoundRig(bool withCard = true, int memoryK = 256) {
    pc.SetHost(&host);
    if (withCard) {
      auto c = std::make_unique<UltrasoundCard>([this] { return clock.live ? pc.ProgramTime() : clock.Now(); },
                                                kPort, memoryK);
      card = c.get();
      pc.InstallCard(std::move(c));
    }
    heard = pc.speaker.AddListener([this](double time, SpeakerState s) {
      if (s.on) tones.push_back({time, s.frequency});
    });
  }

  static constexpr uint16_t kPort = 0x240;
  TempDir dir;
  RigClock clock;
  Pc pc{clock};
  ScriptedHost host{clock};
  UltrasoundCard* card = nullptr;
  Tui tui{pc};
  GusDriver gus{pc};
  Song song;
  ViewState view;
  Configuration config;
  PlayingPanes panes{tui, song, config, 0};
  SampleMap sampleMap{};
  uint16_t cardPort = 0;
  WorkingCopy copy{pc.dos, dir / "TARNWICK.$$$"};
  struct Tone {
    double time, frequency;
  };
  std::vector<Tone> tones;
  Subscription heard;  // fills tones

  // Writes the module as the working copy, reads its header and finds the card.
  void Load(const std::vector<uint8_t>& module) {
    dir.Write("TARNWICK.$$$", module);
    ReadModuleHeader(copy, song);
    cardPort = gus.DetectCardPort();
  }

  // Row (1-based) of the screen as text.
  std::string Text(int row) const {
    std::string line;
    for (int c = 0; c < 80; ++c) line.push_back(static_cast<char>(pc.video.At(row - 1, c).ch));
    return line;
  }

  int RefusalBeeps() const {
    int n = 0;
    for (const Tone& t : tones)
      if (t.frequency > 549 && t.frequency < 551) ++n;
    return n;
  }

  std::vector<RegisterWrite> Writes() const {
    std::vector<RegisterWrite> out;
    int voice = 0, reg = 0;
    for (const IoAccess& a : pc.bus.Trace()) {
      if (!a.write) continue;
      if (a.port == kPort + gusport::kVoiceSelect) voice = a.value & 31;
      if (a.port == kPort + gusport::kRegisterSelect) reg = a.value;
      if (a.port == kPort + gusport::kData16 && a.wide)
        out.push_back({a.time, voice, static_cast<uint8_t>(reg), a.value});
      if (a.port == kPort + gusport::kData8) out.push_back({a.time, voice, static_cast<uint8_t>(reg), a.value});
    }
    return out;
  }

  std::vector<VoiceStart> Starts() const {
    std::vector<VoiceStart> out;
    uint32_t cur[32][2] = {}, loop[32][2] = {}, end[32][2] = {};
    auto address = [](uint32_t(&pair)[2]) { return ((pair[0] & 0x1FFF) << 7) | (pair[1] >> 9); };
    for (const RegisterWrite& w : Writes()) {
      switch (w.reg) {
        case 0x0A: cur[w.voice][0] = w.value; break;
        case 0x0B: cur[w.voice][1] = w.value; break;
        case 0x02: loop[w.voice][0] = w.value; break;
        case 0x03: loop[w.voice][1] = w.value; break;
        case 0x04: end[w.voice][0] = w.value; break;
        case 0x05: end[w.voice][1] = w.value; break;
        case 0x00:
          if ((w.value & 3) == 0)
            out.push_back({w.time, w.voice, address(cur[w.voice]), address(loop[w.voice]), address(end[w.voice]),
                           static_cast<uint8_t>(w.value)});
          break;
        default: break;
      }
    }
    return out;
  }

  std::vector<VoiceStart> StartsOn(int voice) const {
    std::vector<VoiceStart> out;
    for (const VoiceStart& s : Starts())
      if (s.voice == voice) out.push_back(s);
    return out;
  }

  // Values written to one register of one voice, in order.
  std::vector<uint16_t> WritesTo(int voice, uint8_t reg) const {
    std::vector<uint16_t> out;
    for (const RegisterWrite& w : Writes())
      if (w.voice == voice && w.reg == reg) out.push_back(w.value);
    return out;
  }
};

}  // namespace tw::test
