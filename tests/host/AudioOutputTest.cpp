/*
 * Runs the audio output on SDL's dummy driver, so no sound hardware is needed, and follows the
 * device from start to close. A successful start gives the PC a card, which GusDriver finds and
 * plays; a failed one leaves it without. The driver name travels in an environment variable, so it
 * must be set before Start. Where the device's own thread does the work, the tests use a RealClock
 * and wait in real time.
 */
#include "host/AudioOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/UltrasoundCard.h"
#include "sound/GusDriver.h"

namespace tw {
namespace {

// Sets an environment variable for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied because setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the string literals used here
  // do.
  const char* name_;
  std::string old_;
  // Tells an unset variable from an empty one, so that an unset one is removed again.
  bool had_ = false;
};

TEST(AudioOutput, DeviceInstallsTheCardWhichPlaysOnItsOwn) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  RealClock clock;
  Pc pc(clock);
  {
    AudioOutput audio(pc);
    // Neither callback value, so a callback that never ran fails the check below.
    int told = -1;
    ASSERT_TRUE(audio.Start([&](bool audible) { told = audible; }));
    EXPECT_EQ(told, 1);
    ASSERT_NE(pc.Card(), nullptr);
    GusDriver gus(pc);
    EXPECT_EQ(gus.DetectCardPort(), 0x240);
    gus.GusReset();
    gus.GusVoiceFreq(0, 1024);
    gus.GusVoiceStart(0, VoiceMode::kLoop, 0, 0, 1000);
    // With the program idle, the device's thread drives the card forward.
    uint32_t before = pc.Card()->Voice(0).current;
    // Gives the thread about two seconds, but stops as soon as the voice has moved.
    for (int i = 0; i < 200 && pc.Card()->Voice(0).current == before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(pc.Card()->Voice(0).current, before);
    EXPECT_TRUE(audio.DeviceAlive());
    // Speaker changes reach the mixer without trouble.
    pc.bus.Out8(0x43, 0xB6);
    // Low byte, then high: a divisor of 0800h, about 583 Hz from the PC's timer.
    pc.bus.Out8(0x42, 0x00);
    pc.bus.Out8(0x42, 0x08);
    pc.bus.Out8(0x61, 3);
    pc.bus.Out8(0x61, 0);
  }
  // The device is gone before the PC; the speaker listener left behind is harmless.
  pc.bus.Out8(0x61, 3);
  pc.bus.Out8(0x61, 0);
}

TEST(AudioOutput, TheDeviceClosesWhileAllIsQuietAndANoteOpensItAgain) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  RealClock clock;
  Pc pc(clock);
  AudioOutput::Options options;
  options.idleSeconds = 0.1;
  AudioOutput audio(pc, options);
  ASSERT_TRUE(audio.Start());
  // Polls every 10 ms, so 3 seconds means up to 300 tries and a last one after the final sleep.
  auto within = [](double seconds, const std::function<bool()>& condition) {
    for (int i = 0; i < seconds * 100; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
  };
  EXPECT_TRUE(within(3, [&] { return !audio.DeviceOpen(); }));
  GusDriver gus(pc);
  gus.DetectCardPort();
  gus.GusReset();  // card writes that make no sound leave it closed
  EXPECT_FALSE(audio.DeviceOpen());
  gus.GusVoiceVolume(0, 0xFFFF);
  gus.GusVoiceFreq(0, 1024);
  gus.GusVoiceStart(0, VoiceMode::kLoop, 0, 0, 1000);
  EXPECT_TRUE(within(3, [&] { return audio.DeviceOpen(); }));
  // A looping voice keeps it open.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Three idle periods have passed by now, so a device that ignored the voice would have closed.
  EXPECT_TRUE(audio.DeviceOpen());
  EXPECT_TRUE(audio.DeviceAlive());
}

TEST(AudioOutput, WithoutADeviceThePcHasNoCard) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  VirtualClock clock;
  Pc pc(clock);
  AudioOutput audio(pc);
  int told = -1;
  EXPECT_FALSE(audio.Start([&](bool audible) { told = audible; }));
  EXPECT_EQ(told, 0);
  EXPECT_EQ(pc.Card(), nullptr);
  GusDriver gus(pc);
  // Port 0 is the driver's answer when it finds no card.
  EXPECT_EQ(gus.DetectCardPort(), 0);
}

}  // namespace
}  // namespace tw
