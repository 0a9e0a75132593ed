#include "platform/UltrasoundCard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/BiosDataArea.h"
#include "platform/Clock.h"
#include "platform/GusRegisters.h"
#include "platform/Pc.h"

namespace tw {
namespace {

constexpr uint16_t kBase = 0x240;

// Programs the card through its ports, as a driver would.
struct CardPorts {
  UltrasoundCard& card;
  void Voice(int v) { card.Out8(kBase + gusport::kVoiceSelect, static_cast<uint8_t>(v)); }
  void Reg8(uint8_t r, uint8_t v) {
    card.Out8(kBase + gusport::kRegisterSelect, r);
    card.Out8(kBase + gusport::kData8, v);
  }
  void Reg16(uint8_t r, uint16_t v) {
    card.Out8(kBase + gusport::kRegisterSelect, r);
    card.Out16(kBase + gusport::kData16, v);
  }
  uint8_t Read8(uint8_t r) {
    card.Out8(kBase + gusport::kRegisterSelect, r);
    return card.In8(kBase + gusport::kData8);
  }
  uint16_t Read16(uint8_t r) {
    card.Out8(kBase + gusport::kRegisterSelect, r);
    return card.In16(kBase + gusport::kData16);
  }
  void Poke(uint32_t a, uint8_t v) {
    Reg16(gusreg::kDramLow, static_cast<uint16_t>(a & 0xFFFF));
    Reg8(gusreg::kDramHigh, static_cast<uint8_t>(a >> 16));
    card.Out8(kBase + gusport::kDramData, v);
  }
  uint8_t Peek(uint32_t a) {
    Reg16(gusreg::kDramLow, static_cast<uint16_t>(a & 0xFFFF));
    Reg8(gusreg::kDramHigh, static_cast<uint8_t>(a >> 16));
    return card.In8(kBase + gusport::kDramData);
  }
  void Fill(uint32_t a, const std::vector<int8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) Poke(a + static_cast<uint32_t>(i), static_cast<uint8_t>(bytes[i]));
  }
  void Address(uint8_t highReg, uint32_t a) {
    Reg16(highReg, static_cast<uint16_t>((a >> 7) & 0x1FFF));
    Reg16(static_cast<uint8_t>(highReg + 1), static_cast<uint16_t>((a & 0x7F) << 9));
  }
  // Starts voice v on [start, end) looping from loopStart when loop is set.
  void Start(int v, uint32_t start, uint32_t loopStart, uint32_t end, bool loop, uint16_t freq,
             uint16_t volume = 0xFFF0, uint8_t pan = 7) {
    Voice(v);
    Reg16(gusreg::kFrequency, freq);
    Reg16(gusreg::kVolume, volume);
    Reg8(gusreg::kPan, pan);
    Address(gusreg::kCurrentHigh, start);
    Address(gusreg::kStartHigh, loopStart);
    Address(gusreg::kEndHigh, end);
    Reg8(gusreg::kControl, loop ? 0x08 : 0x00);
  }
  void Run32Voices() {
    Reg8(gusreg::kReset, 0x07);
    Reg8(gusreg::kActiveVoices, 0xDF);
  }
};

std::vector<float> Render(UltrasoundCard& card, size_t frames) {
  std::vector<float> out(frames * 2);
  card.Render(out.data(), frames);
  return out;
}

bool AllZero(const std::vector<float>& v) {
  for (float x : v)
    if (x != 0.0f) return false;
  return true;
}

TEST(UltrasoundCard, ClaimsItsTwoPortRangesOnly) {
  UltrasoundCard card;
  for (uint16_t p : std::initializer_list<uint16_t>{0x240, 0x246, 0x24F, 0x340, 0x342, 0x347, 0x34F}) EXPECT_TRUE(card.ClaimsPort(p)) << std::hex << p;
  for (uint16_t p : std::initializer_list<uint16_t>{0x230, 0x23F, 0x250, 0x33F, 0x350, 0x300, 0x342 - 0x10}) EXPECT_FALSE(card.ClaimsPort(p)) << std::hex << p;
  UltrasoundCard other({}, 0x220);
  EXPECT_TRUE(other.ClaimsPort(0x323));
  EXPECT_FALSE(other.ClaimsPort(0x343));
}

TEST(UltrasoundCard, DramPeekPokeThroughAddressRegistersWithoutIncrement) {
  UltrasoundCard card({}, kBase, 256);
  CardPorts p{card};
  p.Poke(0x12345, 0x5A);
  EXPECT_EQ(p.Peek(0x12345), 0x5A);
  EXPECT_EQ(card.In8(kBase + gusport::kDramData), 0x5A);  // same address again: no auto-increment
  EXPECT_EQ(p.Peek(0x12346), 0);
  EXPECT_EQ(card.Memory(0x12345), 0x5A);
  // Above the installed 256K nothing is kept.
  p.Poke(0x7FFFF, 0xAA);
  EXPECT_EQ(p.Peek(0x7FFFF), 0);
  p.Poke(0x3FFFF, 0xAA);
  EXPECT_EQ(p.Peek(0x3FFFF), 0xAA);
  // Bits 20 and up of the address are not decoded.
  p.Poke(0x1000FF, 0x11);
  EXPECT_EQ(p.Peek(0x0000FF), 0x11);
}

// The driver's DRAM copy loop, taken whole, leaves the card as the same writes
// made one by one do: memory, the address registers after it, and what a voice
// playing from that memory was heard to play before and after the copy.
TEST(UltrasoundCard, ACopyLoopTakenWholeIsTheSameAsItsWritesOneByOne) {
  struct Case {
    const char* what;
    uint32_t bank;
    uint16_t address;
    size_t count;
    uint8_t flip;
  };
  const Case cases[] = {
      {"inside one bank", 0x00000, 0x0100, 300, 0x00},
      {"flipped bytes", 0x10000, 0x0000, 64, 0x80},
      {"the low word wraps within the bank", 0x30000, 0xFFF0, 40, 0x00},
      {"above the installed memory", 0x40000, 0x0000, 50, 0x00},
      {"no bytes", 0x00000, 0x0200, 0, 0x00},
  };
  std::vector<uint8_t> bytes(300);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualClock clock;
    UltrasoundCard whole([&] { return clock.Now(); }, kBase, 256), single([&] { return clock.Now(); }, kBase, 256);
    const IoCopyLoop loop{kBase + gusport::kRegisterSelect, gusreg::kDramLow, kBase + gusport::kData16, c.address,
                          kBase + gusport::kDramData, bytes.data(), c.count, c.flip};
    for (UltrasoundCard* card : {&whole, &single}) {
      CardPorts p{*card};
      p.Run32Voices();
      p.Fill(0x100, std::vector<int8_t>(300, 60));
      p.Start(0, 0x100, 0x100, 0x400, true, 0x0400);
      p.Reg8(gusreg::kDramHigh, static_cast<uint8_t>(c.bank >> 16));
    }
    clock.Advance(0.01);
    whole.OutCopyLoop(loop);
    single.IoDevice::OutCopyLoop(loop);
    clock.Advance(0.01);
    std::vector<float> heardWhole, heardSingle;
    whole.TakeUntilNow(heardWhole);
    single.TakeUntilNow(heardSingle);
    EXPECT_EQ(heardWhole, heardSingle);
    for (uint32_t a = 0; a < 0x100000; ++a)
      if (whole.Memory(a) != single.Memory(a)) {
        ADD_FAILURE() << "memory differs at " << std::hex << a;
        break;
      }
    // The next byte goes where the loop's last address left the registers.
    for (UltrasoundCard* card : {&whole, &single}) card->Out8(kBase + gusport::kDramData, 0xEE);
    EXPECT_EQ(whole.Memory(c.bank | static_cast<uint16_t>(c.address + c.count - 1)),
              single.Memory(c.bank | static_cast<uint16_t>(c.address + c.count - 1)));
    EXPECT_EQ(whole.In8(kBase + gusport::kRegisterSelect), single.In8(kBase + gusport::kRegisterSelect));
    EXPECT_EQ(whole.In16(kBase + gusport::kData16), single.In16(kBase + gusport::kData16));
  }
}

TEST(UltrasoundCard, SixteenBitDataAsOneWordOrAsTwoBytes) {
  UltrasoundCard card;
  CardPorts p{card};
  p.Voice(3);
  p.Reg16(gusreg::kFrequency, 0x1234);
  EXPECT_EQ(card.Voice(3).frequency, 0x1234);
  card.Out8(kBase + gusport::kRegisterSelect, gusreg::kVolume);
  card.Out8(kBase + gusport::kData16, 0xCD);
  card.Out8(kBase + gusport::kData8, 0xAB);
  EXPECT_EQ(card.Voice(3).volume, 0xABCD);
  EXPECT_EQ(p.Read16(gusreg::kRead + gusreg::kVolume), 0xABCD);
  // An 8-bit register takes its byte from 105h.
  p.Reg8(gusreg::kPan, 12);
  EXPECT_EQ(card.Voice(3).pan, 12);
  EXPECT_EQ(p.Read8(gusreg::kRead + gusreg::kPan), 12);
  // Voice registers belong to the selected voice only.
  EXPECT_EQ(card.Voice(2).frequency, 0);
}

TEST(UltrasoundCard, AddressRegistersHoldTwentyBitsAndANineBitFraction) {
  UltrasoundCard card;
  CardPorts p{card};
  p.Voice(0);
  p.Reg16(gusreg::kCurrentHigh, 0x0246);
  p.Reg16(gusreg::kCurrentLow, 0x8A00);
  EXPECT_EQ(card.Voice(0).CurrentAddress(), 0x12345u);
  p.Reg16(gusreg::kCurrentLow, 0x8A00 | 0x1FF);
  EXPECT_EQ(card.Voice(0).current & 0x1FF, 0x1FFu);
  EXPECT_EQ(card.Voice(0).CurrentAddress(), 0x12345u);
  // High bits beyond address bit 19 are dropped.
  p.Reg16(gusreg::kCurrentHigh, 0xFFFF);
  EXPECT_EQ(card.Voice(0).CurrentAddress(), 0xFFFFFu & (0x1FFFu << 7 | 0x45));
  EXPECT_EQ(p.Read16(gusreg::kRead + gusreg::kCurrentLow), 0x8BFF);
}

TEST(UltrasoundCard, ActiveVoicesSetTheOutputRate) {
  UltrasoundCard card;
  CardPorts p{card};
  EXPECT_DOUBLE_EQ(card.OutputRate(), 617400.0 / 14);
  p.Reg8(gusreg::kActiveVoices, 0xDF);
  EXPECT_EQ(card.ActiveVoices(), 32);
  EXPECT_DOUBLE_EQ(card.OutputRate(), 19293.75);
  p.Reg8(gusreg::kActiveVoices, 0xC0 | 19);
  EXPECT_EQ(card.ActiveVoices(), 20);
  p.Reg8(gusreg::kActiveVoices, 0x02);  // fewer than 14 counts as 14
  EXPECT_EQ(card.ActiveVoices(), 14);
  EXPECT_EQ(p.Read8(gusreg::kRead + gusreg::kActiveVoices), 0x02);
}

TEST(UltrasoundCard, OneShotVoicePlaysToItsEndAndStops) {
  UltrasoundCard card;
  CardPorts p{card};
  p.Run32Voices();
  p.Fill(100, std::vector<int8_t>(64, 100));
  p.Start(0, 100, 100, 164, false, 0x0400, 0xFFF0, 0);  // one byte per frame
  auto out = Render(card, 100);
  for (size_t i = 0; i < 63; ++i) EXPECT_GT(out[2 * i], 0.1f) << i;
  for (size_t i = 64; i < 100; ++i) EXPECT_EQ(out[2 * i], 0.0f) << i;
  GusVoiceState v = card.Voice(0);
  EXPECT_FALSE(v.Running());
  EXPECT_TRUE(v.control & gusvoice::kStopped);
  EXPECT_EQ(v.CurrentAddress(), 164u);
  // Pan 0 is hard left.
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(out[2 * i + 1], 0.0f);
}

TEST(UltrasoundCard, VoiceWhoseEndIsItsStartMakesNoSound) {
  UltrasoundCard card;
  CardPorts p{card};
  p.Run32Voices();
  p.Fill(0, std::vector<int8_t>(16, 90));
  p.Start(0, 0, 0, 0, false, 0x0400);
  EXPECT_TRUE(AllZero(Render(card, 50)));
  EXPECT_FALSE(card.Voice(0).Running());
}

TEST(UltrasoundCard, LoopingVoiceRepeatsItsLoopForEver) {
  UltrasoundCard card;
  CardPorts p{card};
  p.Run32Voices();
  // 8 bytes of lead-in, then a loop of 4: 10, 20, 30, 40.
  std::vector<int8_t> data = {-100, -100, -100, -100, -100, -100, -100, -100, 10, 20, 30, 40};
  p.Fill(0, data);
  p.Start(0, 0, 8, 12, true, 0x0400, 0xFFF0, 0);
  auto out = Render(card, 4000);
  EXPECT_LT(out[0], 0.0f);
  EXPECT_TRUE(card.Voice(0).Running());
  // Whole-byte steps land on the samples: the loop's values repeat with period 4.
  float unit = out[2 * 8] / 10.0f;
  for (size_t i = 8; i < 4000; ++i) {
    int expected = 10 * (1 + static_cast<int>((i - 8) % 4));
    // Linear interpolation is exact on whole steps.
    ASSERT_NEAR(out[2 * i], unit * static_cast<float>(expected), 1e-5) << i;
  }
  uint32_t a = card.Voice(0).CurrentAddress();
  EXPECT_GE(a, 8u);
  EXPECT_LT(a, 12u);
}

TEST(UltrasoundCard, BidirectionalLoopTurnsAtBothEnds) {
  UltrasoundCard card;
  CardPorts p{card};
  p.Run32Voices();
  p.Fill(0, {0, 10, 20, 30, 40});
  p.Voice(0);
  p.Reg16(gusreg::kFrequency, 0x0400);
  p.Reg16(gusreg::kVolume, 0xFFF0);
  p.Reg8(gusreg::kPan, 0);
  p.Address(gusreg::kCurrentHigh, 0);
  p.Address(gusreg::kStartHigh, 0);
  p.Address(gusreg::kEndHigh, 4);
  p.Reg8(gusreg::kControl, 0x18);
  auto out = Render(card, 12);
  float unit = out[2 * 1] / 10.0f;
  const int expected[] = {0, 10, 20, 30, 40, 30, 20, 10, 0, 10, 20, 30};
  for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(out[2 * i], unit * static_cast<float>(expected[i]), 1e-5) << i;
}

TEST(UltrasoundCard, InterpolatesLinearlyBetweenSampleBytes) {
  UltrasoundCard card;
  CardPorts p{card};
  p.Run32Voices();
  p.Fill(0, {0, 100, 100, 100, 100});
  p.Start(0, 0, 0, 4, false, 0x0100, 0xFFF0, 0);  // a quarter byte per frame
  auto out = Render(card, 5);
  float unit = out[2 * 4] / 100.0f;
  for (size_t i = 0; i <= 4; ++i) EXPECT_NEAR(out[2 * i], unit * static_cast<float>(25 * i), 1e-5) << i;
}

TEST(UltrasoundCard, LogarithmicVolumeAndConstantPowerPan) {
  UltrasoundCard card;
  CardPorts p{card};
  p.Run32Voices();
  p.Fill(0, std::vector<int8_t>(16, 64));
  auto level = [&](uint16_t volume, uint8_t pan, size_t side) {
    p.Start(0, 0, 0, 16, true, 0x0400, volume, pan);
    return Render(card, 4)[2 + side];
  };
  float full = level(0xFFF0, 0, 0);
  EXPECT_GT(full, 0.0f);
  // 256 steps of the 12-bit level halve the amplitude.
  EXPECT_NEAR(level((4095 - 256) << 4, 0, 0) / full, 0.5, 1e-4);
  EXPECT_NEAR(level((4095 - 2048) << 4, 0, 0) / full, 1.0 / 256, 1e-6);
  // The low four bits of the register do not count; level 0 is silence.
  EXPECT_FLOAT_EQ(level(0xFFFF, 0, 0), full);
  EXPECT_EQ(level(0x000F, 0, 0), 0.0f);
  EXPECT_EQ(level(0xFFF0, 15, 0), 0.0f);
  EXPECT_NEAR(level(0xFFF0, 15, 1), full, 1e-6);
  // 7 and 8 are the centre; every step keeps the power, and p and 15 - p
  // mirror each other, so a left and a right voice are equally far apart.
  for (uint8_t pan : std::initializer_list<uint8_t>{7, 8}) {
    EXPECT_EQ(level(0xFFF0, pan, 0), level(0xFFF0, pan, 1)) << int(pan);
  }
  EXPECT_EQ(level(0xFFF0, 7, 0), level(0xFFF0, 8, 0));
  for (uint8_t pan = 0; pan < 16; ++pan) {
    SCOPED_TRACE(int(pan));
    float pl = level(0xFFF0, pan, 0), pr = level(0xFFF0, pan, 1);
    EXPECT_NEAR(pl * pl + pr * pr, full * full, 1e-6);
    EXPECT_EQ(pl, level(0xFFF0, static_cast<uint8_t>(15 - pan), 1));
    EXPECT_EQ(pr, level(0xFFF0, static_cast<uint8_t>(15 - pan), 0));
    if (pan > 0 && pan != 8) {
      EXPECT_LT(pl, level(0xFFF0, static_cast<uint8_t>(pan - 1), 0));
    }
  }
  // Seven equal steps of angle from the centre to either end: pan 3 (and
  // 12) is heard 9.1 dB down on the far side.
  EXPECT_NEAR(20 * std::log10(level(0xFFF0, 3, 1) / level(0xFFF0, 3, 0)), 20 * std::log10(std::tan(3 * M_PI / 28)),
              1e-4);
  EXPECT_NEAR(20 * std::log10(level(0xFFF0, 3, 1) / level(0xFFF0, 3, 0)), -9.12, 0.01);
}

// The mix's headroom: four voices at full volume in the widest picture a
// player makes, two at pan 3 and two at 12, stay within full scale on both
// sides and come close to it; four at the centre at the default player's
// loudest (level 4032) stay within it too.
TEST(UltrasoundCard, FourFullVoicesOfAPlayerStayWithinFullScale) {
  struct Case {
    const char* name;
    std::array<uint8_t, 4> pans;
    uint16_t volume;
    float least, most;  // of the louder side's peak
  };
  const Case cases[] = {
      {"two left, two right", {3, 12, 12, 3}, 0xFFF0, 0.99f, 1.0f},
      {"all at the centre, volume 63", {7, 7, 7, 7}, 4032 << 4, 0.92f, 0.94f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UltrasoundCard card;
    CardPorts p{card};
    p.Run32Voices();
    p.Fill(0, std::vector<int8_t>(16, -128));
    for (int v = 0; v < 4; ++v) p.Start(v, 0, 0, 16, true, 0x0400, c.volume, c.pans[static_cast<size_t>(v)]);
    const std::vector<float> four = Render(card, 4);
    for (size_t side = 0; side < 2; ++side) {
      EXPECT_GE(four[2 + side], -c.most) << side;
      EXPECT_LE(four[2 + side], -c.least) << side;
    }
  }
}

TEST(UltrasoundCard, SaturatesWhenVoicesAddUp) {
  UltrasoundCard card;
  CardPorts p{card};
  p.Run32Voices();
  p.Fill(0, std::vector<int8_t>(16, 127));
  p.Fill(16, std::vector<int8_t>(16, -128));
  for (int v = 0; v < 8; ++v) p.Start(v, 0, 0, 16, true, 0x0400, 0xFFF0, 0);
  for (int v = 8; v < 16; ++v) p.Start(v, 16, 16, 32, true, 0x0400, 0xFFF0, 15);
  auto out = Render(card, 8);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(out[2 * i], 1.0f);
    EXPECT_EQ(out[2 * i + 1], -1.0f);
  }
}

TEST(UltrasoundCard, SilentInResetOrWithTheOutputOff) {
  UltrasoundCard card;
  CardPorts p{card};
  p.Reg8(gusreg::kActiveVoices, 0xDF);
  p.Fill(0, std::vector<int8_t>(256, 80));
  p.Start(0, 0, 0, 256, true, 0x0400);
  p.Reg8(gusreg::kReset, 0x00);  // held in reset: frozen
  uint32_t before = card.Voice(0).current;
  EXPECT_TRUE(AllZero(Render(card, 500)));
  EXPECT_EQ(card.Voice(0).current, before);
  p.Reg8(gusreg::kReset, 0x01);  // running, output off: the voice moves on unheard
  EXPECT_TRUE(AllZero(Render(card, 100)));
  EXPECT_NE(card.Voice(0).current, before);
  p.Reg8(gusreg::kReset, 0x03);
  EXPECT_FALSE(AllZero(Render(card, 100)));
  // Line output off in the mix control register.
  card.Out8(kBase, 0x02);
  EXPECT_TRUE(AllZero(Render(card, 100)));
}

TEST(UltrasoundCard, VoicesAboveTheActiveCountAreNotPlayed) {
  UltrasoundCard card;
  CardPorts p{card};
  p.Reg8(gusreg::kReset, 0x07);
  p.Reg8(gusreg::kActiveVoices, 0xC0 | 13);  // 14 voices
  p.Fill(0, std::vector<int8_t>(16, 80));
  p.Start(20, 0, 0, 16, true, 0x0400);
  EXPECT_TRUE(AllZero(Render(card, 50)));
  p.Reg8(gusreg::kActiveVoices, 0xDF);
  EXPECT_FALSE(AllZero(Render(card, 50)));
}

// Rising zero crossings of the left channel, interpolated, give the waveform's frequency.
double MeasuredFrequency(const std::vector<float>& out, double rate) {
  double first = -1, last = -1;
  int count = 0;
  for (size_t i = 1; i < out.size() / 2; ++i) {
    float a = out[2 * (i - 1)], b = out[2 * i];
    if (a < 0 && b >= 0) {
      double t = (static_cast<double>(i) - 1 + a / (a - b)) / rate;
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  }
  return count > 1 ? (count - 1) / (last - first) : 0;
}

TEST(UltrasoundCard, FrequencyControlStepsAtTheCardRate) {
  struct Case {
    const char* note;
    uint16_t fc;
  };
  for (Case c : {Case{"C-1", 222}, Case{"A-3", 1482}, Case{"B-6", 13339}}) {
    UltrasoundCard card;
    CardPorts p{card};
    p.Run32Voices();
    double bytesPerSecond = c.fc / 1024.0 * 617400.0 / 32;
    // A square loop about 100 frames long.
    uint32_t loop = std::max<uint32_t>(16, static_cast<uint32_t>(c.fc / 1024.0 * 100) & ~1u);
    std::vector<int8_t> wave(loop);
    for (uint32_t i = 0; i < loop; ++i) wave[i] = i < loop / 2 ? 100 : -100;
    p.Fill(0x20000, wave);
    p.Start(5, 0x20000, 0x20000, 0x20000 + loop, true, c.fc, 0xFFF0, 0);
    auto out = Render(card, static_cast<size_t>(card.OutputRate() * 4));
    double measured = MeasuredFrequency(out, card.OutputRate()) * loop;
    EXPECT_NEAR(measured / bytesPerSecond, 1.0, 0.01) << c.note;
  }
}

TEST(UltrasoundCard, WritesTakeEffectAtTheClockTimeTheyWereMade) {
  VirtualClock clock;
  UltrasoundCard card([&] { return clock.Now(); });
  CardPorts p{card};
  p.Run32Voices();
  p.Fill(0, std::vector<int8_t>(64, 100));
  clock.Advance(0.5);
  p.Start(0, 0, 0, 64, true, 0x0400);
  clock.Advance(0.5);
  std::vector<float> out;
  card.TakeUntilNow(out);
  ASSERT_EQ(out.size(), 2 * static_cast<size_t>(19293.75));
  size_t firstSound = 0;
  while (firstSound < out.size() / 2 && out[2 * firstSound] == 0.0f) ++firstSound;
  EXPECT_EQ(firstSound, static_cast<size_t>(0.5 * 19293.75));
  // Nothing is handed over twice, and the next frames continue from there.
  card.TakeUntilNow(out);
  EXPECT_EQ(out.size(), 2 * static_cast<size_t>(19293.75));
  EXPECT_EQ(card.Backlog(), 0u);
  auto more = Render(card, 10);
  EXPECT_GT(more[0], 0.0f);
}

// Heard live, the card takes the program's writes at the moment it meant
// them for: a program woken late for its tick is heard from the tick's edge,
// however late (up to the allowance the output side keeps behind the clock).
TEST(UltrasoundCard, AProgramWokenLateForItsTickIsHeardOnTheTick) {
  struct Case {
    double lateSeconds;  // how long after the tick's edge the program sees it
    double heardAfterEdge;
  };
  for (Case c : {Case{0.0005, 0.0}, Case{0.003, 0.0}, Case{0.020, 0.020 - Pc::kMostLateness}}) {
    SCOPED_TRACE(testing::Message() << c.lateSeconds * 1000 << " ms late");
    VirtualClock clock;
    Pc pc(clock);
    auto owned = std::make_unique<UltrasoundCard>([&pc] { return pc.ProgramTime(); });
    UltrasoundCard& card = *owned;
    card.SetOutputClock([&clock] { return clock.Now() - Pc::kMostLateness; });
    pc.InstallCard(std::move(owned));
    CardPorts p{card};
    p.Run32Voices();
    p.Fill(0, std::vector<int8_t>(64, 100));
    // Without a host each look at the tick count lets 1 ms pass first.
    const double edge = 10 / kTickHz;
    clock.Advance(edge - 0.003 - clock.Now());
    pc.BiosByte(bios::kTickCount);
    clock.Advance(0.001 + c.lateSeconds);
    pc.BiosByte(bios::kTickCount);  // the new tick, seen late
    ASSERT_NEAR(clock.Now(), edge + c.lateSeconds, 1e-9);
    p.Start(0, 0, 0, 64, true, 0x0400);
    clock.Advance(0.1);
    std::vector<float> out(2 * 40000);
    size_t got = card.Take(out.data(), 40000);
    size_t firstSound = 0;
    while (firstSound < got && out[2 * firstSound] == 0.0f) ++firstSound;
    ASSERT_LT(firstSound, got);
    EXPECT_NEAR(static_cast<double>(firstSound), (edge + c.heardAfterEdge) * 19293.75, 1.5);
  }
}

TEST(UltrasoundCard, RenderTakesTheFifoFirstAndDropsOldOutputBeyondTheLimit) {
  VirtualClock clock;
  UltrasoundCard card([&] { return clock.Now(); });
  CardPorts p{card};
  p.Run32Voices();
  p.Fill(0, std::vector<int8_t>(64, 100));
  p.Start(0, 0, 0, 64, true, 0x0400);
  clock.Advance(0.01);
  size_t backlog = card.Backlog();
  EXPECT_EQ(backlog, static_cast<size_t>(0.01 * 19293.75));
  Render(card, backlog + 5);
  EXPECT_EQ(card.Backlog(), 0u);
  card.SetBacklogLimit(100);
  clock.Advance(1.0);
  p.Reg16(gusreg::kFrequency, 0x0400);  // a register write brings the output up to now
  card.SetBacklogLimit(1000);
  EXPECT_EQ(card.Backlog(), 100u);
}

// Frames dropped at the limit are not mixed, but the voices move on through
// them (and ramp) exactly as through frames that are kept: what is kept
// after them is what a card that kept everything makes there.
TEST(UltrasoundCard, VoicesMoveOnThroughDroppedFramesAsThroughKeptOnes) {
  VirtualClock clock;
  UltrasoundCard dropping([&] { return clock.Now(); }), keeping([&] { return clock.Now(); });
  for (UltrasoundCard* card : {&dropping, &keeping}) {
    CardPorts p{*card};
    p.Run32Voices();
    std::vector<int8_t> wave(2048);
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int8_t>((i * 53) % 256 - 128);
    p.Fill(0, wave);
    p.Start(0, 0, 0, 777, true, 0x0B3E, 0xE000, 3);
    p.Start(1, 1000, 1000, 1999, true, 0x0222, 0xF000, 12);
    p.Reg8(gusreg::kControl, gusvoice::kLoop | gusvoice::kBidirectional);
    p.Reg8(gusreg::kRampRate, 0xC1);  // a step every 512 frames, for the whole second
    p.Reg8(gusreg::kRampStart, 0x10);
    p.Reg8(gusreg::kRampEnd, 0xF0);
    p.Reg8(gusreg::kRampControl, gusvoice::kBackwards);
  }
  dropping.SetBacklogLimit(100);
  clock.Advance(1.0);
  std::vector<float> dropped, kept;
  dropping.TakeUntilNow(dropped);
  keeping.TakeUntilNow(kept);
  ASSERT_EQ(dropped.size(), 200u);
  ASSERT_GT(kept.size(), dropped.size());
  EXPECT_TRUE(std::equal(dropped.begin(), dropped.end(), kept.end() - 200));
  for (int v = 0; v < 2; ++v) {
    EXPECT_EQ(dropping.Voice(v).current, keeping.Voice(v).current) << v;
    EXPECT_EQ(dropping.Voice(v).control, keeping.Voice(v).control) << v;
    EXPECT_EQ(dropping.Voice(v).volume, keeping.Voice(v).volume) << v;
  }
  EXPECT_NE(dropped[198], 0.0f);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Volume ramps: level after so many frames for rate, bounds and control.
TEST(UltrasoundCard, VolumeRampsStepTheLevelAndStopOrLoopAtTheirBounds) {
  struct Case {
    const char* name;
    uint16_t from;  // 12-bit level at the start
    uint8_t rate, low, high, control;
    size_t frames;
    int level;
    bool stopped;
  };
  const Case cases[] = {
      {"up 32 a frame", 1000, 0x20, 0x00, 0xFF, 0x00, 10, 1320, false},
      {"up stops at the end bound", 1000, 0x20, 0x00, 0x50, 0x00, 100, 0x500, true},
      {"down stops at the start bound", 3000, 0x3F, 0x20, 0xFF, 0x40, 100, 0x200, true},
      {"every 8th frame", 1000, 0x48, 0x00, 0xFF, 0x00, 80, 1080, false},
      {"every 64th frame", 1000, 0x81, 0x00, 0xFF, 0x00, 640, 1010, false},
      {"looping wraps to the start bound", 0x100, 0x10, 0x10, 0x20, 0x08, 17, 0x100 + 0x10, false},
      {"both ways turns round", 0x1F0, 0x10, 0x10, 0x20, 0x18, 3, 0x1E0, false},
      {"a stopped ramp leaves the level", 1000, 0x20, 0x00, 0xFF, 0x03, 50, 1000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UltrasoundCard card;
    CardPorts p{card};
    p.Run32Voices();
    p.Voice(0);
    p.Reg16(gusreg::kVolume, static_cast<uint16_t>(c.from << 4));
    p.Reg8(gusreg::kRampRate, c.rate);
    p.Reg8(gusreg::kRampStart, c.low);
    p.Reg8(gusreg::kRampEnd, c.high);
    p.Reg8(gusreg::kRampControl, c.control);
    Render(card, c.frames);
    GusVoiceState v = card.Voice(0);
    EXPECT_EQ(v.volume >> 4, c.level);
    EXPECT_EQ((v.rampControl & gusvoice::kStopped) != 0, c.stopped);
  }
}

// A ramping voice is heard at each step's level: the output rises with it.
TEST(UltrasoundCard, ARampingVoiceIsHeardAtTheRampsLevel) {
  UltrasoundCard card;
  CardPorts p{card};
  p.Run32Voices();
  p.Fill(0, std::vector<int8_t>(64, 100));
  p.Start(0, 0, 0, 64, true, 0x0400, 0x0000, 0);
  p.Reg8(gusreg::kRampRate, 0x3F);
  p.Reg8(gusreg::kRampStart, 0x00);
  p.Reg8(gusreg::kRampEnd, 0xFF);
  p.Reg8(gusreg::kRampControl, 0x00);
  auto out = Render(card, 80);
  for (size_t i = 1; i < 65; ++i) EXPECT_GT(out[2 * i], out[2 * (i - 1)]) << i;
  EXPECT_EQ(out[2 * 70], out[2 * 79]);  // at the bound: steady
}

// Five voices over one 4096-byte wave: a forward loop at 1.5 bytes a frame,
// a short loop at about half a byte, a one-shot that stops after about 225
// frames, a loop that turns round and one that runs backwards; four of them
// ramp, at every step size.
void StartFiveMixingVoices(CardPorts& p) {
  std::vector<int8_t> wave(4096);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int8_t>((i * 37 + i / 7) % 256 - 128);
  p.Fill(0, wave);
  p.Start(0, 0, 100, 700, true, 0x0C3A, 0xF000, 3);
  p.Start(1, 200, 200, 333, true, 0x0457, 0xE800, 12);
  p.Start(2, 1000, 1000, 1900, false, 0x1FFE, 0xFFF0, 0);
  p.Start(3, 2000, 2000, 2301, true, 0x0999, 0xD000, 7);
  p.Reg8(gusreg::kControl, gusvoice::kLoop | gusvoice::kBidirectional);
  p.Start(4, 3000, 2500, 3400, true, 0x0777, 0xC000, 10);
  p.Reg8(gusreg::kControl, gusvoice::kLoop | gusvoice::kBackwards);
  struct Ramp {
    int voice;
    uint8_t rate, low, high, control;
  };
  for (Ramp r : {Ramp{0, 0x05, 0x40, 0xF0, 0x40}, Ramp{1, 0x41, 0x80, 0xF0, 0x18}, Ramp{3, 0x83, 0x10, 0xF0, 0x08},
                 Ramp{4, 0xC9, 0x20, 0xE0, 0x40}}) {
    p.Voice(r.voice);
    p.Reg8(gusreg::kRampRate, r.rate);
    p.Reg8(gusreg::kRampStart, r.low);
    p.Reg8(gusreg::kRampEnd, r.high);
    p.Reg8(gusreg::kRampControl, r.control);
  }
}

// The mixer works through a voice a block at a time; what it makes does not
// depend on how the output is asked for: one long render is, to the last
// bit, the same as the same frames taken one at a time (where every frame is
// a call of its own). The voices cross their loop ends, turn round, stop in
// the middle of a block, and ramp at every step size, over blocks.
TEST(UltrasoundCard, OneLongRenderIsTheSameAsItsFramesOneByOne) {
  auto program = [](UltrasoundCard& card) {
    CardPorts p{card};
    p.Run32Voices();
    StartFiveMixingVoices(p);
  };
  constexpr size_t kFrames = 5000;
  UltrasoundCard whole, single;
  program(whole);
  program(single);
  const std::vector<float> a = Render(whole, kFrames);
  std::vector<float> b;
  for (size_t i = 0; i < kFrames; ++i) {
    const std::vector<float> frame = Render(single, 1);
    b.insert(b.end(), frame.begin(), frame.end());
  }
  ASSERT_EQ(a.size(), b.size());
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
  EXPECT_EQ(differing, 0u);
  for (int v = 0; v < 5; ++v) {
    SCOPED_TRACE(v);
    const GusVoiceState x = whole.Voice(v), y = single.Voice(v);
    EXPECT_EQ(x.current, y.current);
    EXPECT_EQ(x.control, y.control);
    EXPECT_EQ(x.volume, y.volume);
    EXPECT_EQ(x.rampControl, y.rampControl);
  }
  EXPECT_FALSE(whole.Voice(2).Running());
  // Something was heard on both sides all along.
  EXPECT_NE(a[2 * (kFrames - 1)], 0.0f);
  EXPECT_NE(a[2 * (kFrames - 1) + 1], 0.0f);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// A frequency write is kept and applied where the mixer next makes frames:
// the card that does so sounds, to the last bit, like one that brings its
// output up to date at each write (here: a look at the frames made right
// after it). The writes come at odd frames, several in one frame and on one
// voice, as one word or as two bytes, on voices that loop, turn round, run
// backwards, stop at their end in the middle, stand in a loop of no length,
// ramp at every step size, and on a voice beyond the active ones; between
// them come reads of a voice's position, of the backlog, other register
// writes and takes of the output, and, with a small limit, long stretches
// of which the card keeps only the last frames; the last 1500 writes come
// with nothing else between them. Voices in loops of no
// length, or less, move on at every look at their boundary, so where the
// frames are cut matters to them: with one of them playing, the writes are
// made at once, as ever.
TEST(UltrasoundCard, FrequencyWritesKeptForTheMixerSoundAsIfMadeAtOnce) {
  struct Case {
    const char* what;
    size_t backlogLimit;
    double longGap;  // every so often the clock moves on this far between two writes
    bool emptyLoops;
  };
  for (Case c : {Case{"the FIFO keeps everything", 1u << 20, 0.0005, false},
                 Case{"most frames dropped", 64, 0.01, false},
                 Case{"loops of no length, most frames dropped", 64, 0.01, true}}) {
    SCOPED_TRACE(c.what);
    VirtualClock clock;
    UltrasoundCard kept([&] { return clock.Now(); }), immediate([&] { return clock.Now(); });
    for (UltrasoundCard* card : {&kept, &immediate}) {
      CardPorts p{*card};
      p.Reg8(gusreg::kReset, 0x07);
      p.Reg8(gusreg::kActiveVoices, 0xCD);  // 14 voices
      card->SetBacklogLimit(c.backlogLimit);
      StartFiveMixingVoices(p);
      if (c.emptyLoops) {
        p.Start(5, 3500, 3600, 3600, true, 0x0800, 0xE000, 5);  // a loop of no length, both ways
        p.Reg8(gusreg::kControl, gusvoice::kLoop | gusvoice::kBidirectional);
        p.Start(6, 3700, 3700, 3650, true, 0x0500, 0xE000, 9);  // one that ends before it starts
      } else {
        p.Start(5, 3500, 3500, 3600, true, 0x0800, 0xE000, 5);
        p.Reg8(gusreg::kControl, gusvoice::kLoop | gusvoice::kBidirectional);
        p.Start(6, 3990, 3800, 4000, false, 0x0500, 0xE000, 9);
        p.Reg8(gusreg::kControl, gusvoice::kBackwards);  // stops at its start
      }
    }
    constexpr std::array<int, 8> kVoicesWritten = {0, 1, 2, 3, 4, 5, 6, 20};
    std::vector<float> heardKept, heardImmediate;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % n;
    };
    for (int i = 0; i < 4000; ++i) {
      const int voice = kVoicesWritten[next(kVoicesWritten.size())];
      const auto value = static_cast<uint16_t>(0x0100 + next(0x3000));
      const bool asBytes = next(4) == 0;
      for (UltrasoundCard* card : {&kept, &immediate}) {
        CardPorts p{*card};
        p.Voice(voice);
        if (asBytes) {
          card->Out8(kBase + gusport::kRegisterSelect, gusreg::kFrequency);
          card->Out8(kBase + gusport::kData16, static_cast<uint8_t>(value & 0xFF));
          card->Out8(kBase + gusport::kData8, static_cast<uint8_t>(value >> 8));
        } else {
          p.Reg16(gusreg::kFrequency, value);
        }
      }
      immediate.FramesMade();
      const bool looks = i < 2500;
      if (looks && i % 37 == 0) {
        CardPorts a{kept}, b{immediate};
        const int v = kVoicesWritten[next(kVoicesWritten.size())];
        a.Voice(v);
        b.Voice(v);
        ASSERT_EQ(a.Read16(gusreg::kRead + gusreg::kCurrentLow), b.Read16(gusreg::kRead + gusreg::kCurrentLow)) << i;
        ASSERT_EQ(a.Read16(gusreg::kRead + gusreg::kCurrentHigh), b.Read16(gusreg::kRead + gusreg::kCurrentHigh)) << i;
      }
      if (looks && i % 301 == 0) {
        for (UltrasoundCard* card : {&kept, &immediate}) {
          CardPorts p{*card};
          p.Voice(1);
          p.Reg8(gusreg::kRampControl, 0x18);  // the ramp again, from where it stands
        }
      }
      if (looks && i % 211 == 0) {
        int64_t headKept = 0, headImmediate = 0;
        ASSERT_EQ(kept.Backlog(&headKept), immediate.Backlog(&headImmediate)) << i;
        ASSERT_EQ(headKept, headImmediate) << i;
      }
      if (looks && i % 701 == 0) {
        kept.TakeUntilNow(heardKept);
        immediate.TakeUntilNow(heardImmediate);
      }
      clock.Advance(i % 97 == 0 ? c.longGap : static_cast<double>(next(7)) * 0.000023);
    }
    kept.TakeUntilNow(heardKept);
    immediate.TakeUntilNow(heardImmediate);
    ASSERT_EQ(heardKept.size(), heardImmediate.size());
    size_t differing = 0;
    for (size_t i = 0; i < heardKept.size(); ++i) differing += heardKept[i] != heardImmediate[i];
    EXPECT_EQ(differing, 0u);
    for (int v : kVoicesWritten) {
      SCOPED_TRACE(v);
      const GusVoiceState x = kept.Voice(v), y = immediate.Voice(v);
      EXPECT_EQ(x.frequency, y.frequency);
      EXPECT_EQ(x.current, y.current);
      EXPECT_EQ(x.control, y.control);
      EXPECT_EQ(x.volume, y.volume);
      EXPECT_EQ(x.rampControl, y.rampControl);
    }
    EXPECT_FALSE(kept.Voice(2).Running());
    EXPECT_EQ(kept.Voice(6).Running(), c.emptyLoops);
    EXPECT_GT(std::count_if(heardKept.begin(), heardKept.end(), [](float s) { return s != 0.0f; }),
              static_cast<std::ptrdiff_t>(heardKept.size() / 2));
  }
}

}  // namespace
}  // namespace tw
