/*
 * Checks GusDriver by the exact port accesses it makes and by the state they leave in an emulated
 * Ultrasound card at 240h. Tests of a sequence start the bus trace after their setup, call the
 * driver, then compare the trace with a list built by the helpers below. An extra, missing or
 * reordered access therefore fails a test even when the card ends in the same state. The driver
 * works on the base port that detection leaves behind, so tests run DetectCardPort or CardMemoryK
 * before using voices or card memory.
 */
#include "sound/GusDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "platform/Clock.h"
#include "platform/GusRegisters.h"
#include "platform/Pc.h"
#include "platform/UltrasoundCard.h"

namespace tw {
namespace {

// The last two fields tell a write from a read and a 16-bit access from an 8-bit one, so a word
// written as two bytes would not match.
IoAccess W8(uint16_t port, uint16_t v) { return {0, port, v, true, false}; }
IoAccess W16(uint16_t port, uint16_t v) { return {0, port, v, true, true}; }
IoAccess R8(uint16_t port, uint16_t v) { return {0, port, v, false, false}; }

// "reg r := x" at base port P.
void Reg8(std::vector<IoAccess>& t, uint16_t p, uint8_t r, uint8_t v) {
  t.push_back(W8(p + gusport::kRegisterSelect, r));
  t.push_back(W8(p + gusport::kData8, v));
}
void Reg16(std::vector<IoAccess>& t, uint16_t p, uint8_t r, uint16_t v) {
  t.push_back(W8(p + gusport::kRegisterSelect, r));
  t.push_back(W16(p + gusport::kData16, v));
}
// The driver's delay: seven reads of port 300h, where nothing answers and FFh comes back.
// ProbedBases skips that port for this reason.
void Settle(std::vector<IoAccess>& t) {
  for (int i = 0; i < 7; ++i) t.push_back(R8(0x300, 0xFF));
}

// Members are built in declaration order: pc needs clock and gus needs pc. The card is owned by
// pc, so the card pointer only observes it and stays null without a card. The clock callback
// captures this, so a Rig must stay where it was built.
struct Rig {
  explicit Rig(int memoryK = 1024, bool withCard = true) {
    if (withCard) {
      auto c = std::make_unique<UltrasoundCard>([this] { return clock.Now(); }, 0x240, memoryK);
      card = c.get();
      pc.InstallCard(std::move(c));
    }
  }
  VirtualClock clock;
  Pc pc{clock};
  UltrasoundCard* card = nullptr;
  GusDriver gus{pc};
  const std::vector<IoAccess>& Trace() { return pc.bus.Trace(); }
};

TEST(GusDriver, ProbeIsTheFixedSequenceAndLeavesTheCardInReset) {
  Rig rig;
  rig.pc.bus.StartTrace();
  EXPECT_TRUE(rig.gus.GusProbe(0x240));
  const uint16_t p = 0x240;
  std::vector<IoAccess> t;
  Reg8(t, p, gusreg::kReset, 0x00);
  Settle(t);
  Settle(t);
  Reg8(t, p, gusreg::kReset, 0x01);
  // The first data write has no register select before it, so it reaches whichever register was
  // selected last. The address is then split: 10000h goes out as low word 0 and high byte 1.
  auto poke = [&](uint32_t a, uint8_t v) {
    t.push_back(W8(p + gusport::kData8, 0x01));
    Reg16(t, p, gusreg::kDramLow, a & 0xFFFF);
    Reg8(t, p, gusreg::kDramHigh, static_cast<uint8_t>(a >> 16));
    t.push_back(W8(p + gusport::kDramData, v));
  };
  poke(0, 0xAA);
  poke(0x10000, 0x55);
  Reg16(t, p, gusreg::kDramLow, 0);
  Reg8(t, p, gusreg::kDramHigh, 0);
  // Address 0 must still hold AAh after 55h was written 64K higher. The probe then zeroes address
  // 0 but leaves the 55h, as the memory checks below show.
  t.push_back(R8(p + gusport::kDramData, 0xAA));
  poke(0, 0x00);
  Reg8(t, p, gusreg::kReset, 0x00);
  EXPECT_EQ(rig.Trace(), t);
  EXPECT_EQ(rig.gus.BasePort(), 0x240);
  EXPECT_EQ(rig.card->ResetRegister(), 0);
  EXPECT_EQ(rig.card->Memory(0), 0);
  EXPECT_EQ(rig.card->Memory(0x10000), 0x55);
}

// Maps each port back to its card's base: 343h - 100h = 243h, and dropping the low four bits gives
// 240h. The set keeps which bases were touched, not their order or how often.
std::set<uint16_t> ProbedBases(const std::vector<IoAccess>& trace) {
  std::set<uint16_t> bases;
  for (const IoAccess& a : trace)
    if (a.port != 0x300) bases.insert(static_cast<uint16_t>((a.port - 0x100) & 0xFFF0));
  return bases;
}

TEST(GusDriver, DetectionProbesInOrderUntilTheCardAnswers) {
  Rig rig;
  rig.pc.bus.StartTrace();
  EXPECT_EQ(rig.gus.DetectCardPort(), 0x240);
  EXPECT_EQ(ProbedBases(rig.Trace()), (std::set<uint16_t>{0x210, 0x220, 0x230, 0x240}));
  // The failed probes read FFh from the empty ports.
  EXPECT_FALSE(rig.gus.GusProbe(0x230));

  Rig none(1024, false);
  none.pc.bus.StartTrace();
  EXPECT_EQ(none.gus.DetectCardPort(), 0);
  EXPECT_EQ(ProbedBases(none.Trace()), (std::set<uint16_t>{0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x270}));
  // A failed search leaves the last base tried, not 0, so only the return value tells that no card
  // was found.
  EXPECT_EQ(none.gus.BasePort(), 0x270);
}

TEST(GusDriver, CardMemorySizeCountsWorkingBanks) {
  // Memory counts in whole 256K banks, so a card with 64K gives 0 just as a missing card does.
  for (auto [installed, expected] : std::vector<std::pair<int, int>>{{256, 256}, {512, 512}, {768, 768}, {1024, 1024}, {64, 0}}) {
    Rig rig(installed);
    EXPECT_EQ(rig.gus.CardMemoryK(), expected) << installed;
    // Left running with output off.
    EXPECT_EQ(rig.card->ResetRegister(), 0x01) << installed;
  }
  Rig none(1024, false);
  EXPECT_EQ(none.gus.CardMemoryK(), 0);
  // After the repeated detection, nothing more is touched.
  none.pc.bus.StartTrace();
  none.gus.CardMemoryK();
  EXPECT_EQ(ProbedBases(none.Trace()).size(), 7u);
  EXPECT_EQ(none.Trace().back().port, 0x270 + gusport::kData8);
}

TEST(GusDriver, ResetRunsTheCardWithThirtyTwoStoppedVoices) {
  Rig rig;
  rig.gus.DetectCardPort();
  rig.pc.bus.StartTrace();
  rig.gus.GusReset();
  const uint16_t p = 0x240;
  std::vector<IoAccess> t;
  Reg8(t, p, gusreg::kReset, 0x01);
  Settle(t);
  Reg8(t, p, gusreg::kReset, 0x07);
  // The low five bits hold the voice count less one: DFh & 1Fh = 31, for 32 voices.
  Reg8(t, p, gusreg::kActiveVoices, 0xDF);
  for (int v = 0; v < 32; ++v) {
    t.push_back(W8(static_cast<uint16_t>(p + gusport::kVoiceSelect), static_cast<uint16_t>(v)));
    Reg8(t, p, gusreg::kControl, 0x03);
  }
  EXPECT_EQ(rig.Trace(), t);
  EXPECT_EQ(rig.card->ActiveVoices(), 32);
  EXPECT_EQ(rig.card->ResetRegister(), 0x07);
  for (int v = 0; v < 32; ++v) EXPECT_FALSE(rig.card->Voice(v).Running());
}

TEST(GusDriver, VoiceSettingsSelectTheVoiceThenWriteOneRegister) {
  Rig rig;
  rig.gus.DetectCardPort();
  const uint16_t p = 0x240;
  rig.pc.bus.StartTrace();
  // The Hz call converts: 8448 becomes 444, which equals 8448 / 19 without its fraction.
  // GusVoiceFreq writes its 1334 unchanged, and the pan 10Fh loses its bit above the low byte.
  rig.gus.GusVoiceFreqHz(6, 8448);
  rig.gus.GusVoiceFreq(7, 1334);
  rig.gus.GusVoicePan(8, 0x10F);
  rig.gus.GusVoiceVolume(9, 0xFC00);
  std::vector<IoAccess> t;
  t.push_back(W8(p + gusport::kVoiceSelect, 6));
  Reg16(t, p, gusreg::kFrequency, 444);
  t.push_back(W8(p + gusport::kVoiceSelect, 7));
  Reg16(t, p, gusreg::kFrequency, 1334);
  t.push_back(W8(p + gusport::kVoiceSelect, 8));
  Reg8(t, p, gusreg::kPan, 0x0F);
  t.push_back(W8(p + gusport::kVoiceSelect, 9));
  Reg16(t, p, gusreg::kVolume, 0xFC00);
  EXPECT_EQ(rig.Trace(), t);
  EXPECT_EQ(rig.card->Voice(6).frequency, 444);
  EXPECT_EQ(rig.card->Voice(8).pan, 15);
  EXPECT_EQ(rig.card->Voice(9).volume, 0xFC00);
}

TEST(GusDriver, StopWritesTheSameControlValueTwiceAroundADelay) {
  Rig rig;
  rig.gus.DetectCardPort();
  rig.gus.GusReset();
  const uint16_t p = 0x240;
  rig.gus.GusVoiceStart(2, VoiceMode::kLoop, 0, 0, 100);
  // and its interrupt enabled, which the stop clears
  rig.pc.bus.Out8(p + gusport::kRegisterSelect, gusreg::kControl);
  // This raw write reaches voice 2 only because GusVoiceStart left that voice selected.
  rig.pc.bus.Out8(p + gusport::kData8, gusvoice::kLoop | gusvoice::kIrqEnable);
  rig.pc.bus.StartTrace();
  rig.gus.GusVoiceStop(2);
  std::vector<IoAccess> t;
  t.push_back(W8(p + gusport::kVoiceSelect, 2));
  t.push_back(W8(p + gusport::kRegisterSelect, gusreg::kRead + gusreg::kControl));
  // The value read back is loop (08h) plus interrupt enable (20h). The stop clears 20h and sets
  // the two stop bits (03h), giving 0Bh. The second write repeats that value without reading the
  // register again.
  t.push_back(R8(p + gusport::kData8, 0x28));
  Reg8(t, p, gusreg::kControl, 0x0B);
  Settle(t);
  Reg8(t, p, gusreg::kControl, 0x0B);
  EXPECT_EQ(rig.Trace(), t);
  EXPECT_FALSE(rig.card->Voice(2).Running());
}

TEST(GusDriver, StartSplitsAddressesIntoRegisterPairsAndClearsTheStopBits) {
  Rig rig;
  rig.gus.DetectCardPort();
  rig.gus.GusReset();
  const uint16_t p = 0x240;
  rig.pc.bus.StartTrace();
  rig.gus.GusVoiceStart(1, VoiceMode::kLoop, 0x12345, 0x12400, 0x1FFFFF);
  std::vector<IoAccess> t;
  t.push_back(W8(p + gusport::kVoiceSelect, 1));
  // Addresses carry nine fraction bits: the high register takes address >> 7, the low one the
  // remaining seven bits << 9. For 12345h that is 246h and 45h << 9 = 8A00h. Control comes last,
  // so the voice starts with its positions already set.
  Reg16(t, p, gusreg::kCurrentHigh, 0x0246);
  Reg16(t, p, gusreg::kCurrentLow, 0x8A00);
  Reg16(t, p, gusreg::kStartHigh, 0x0248);
  Reg16(t, p, gusreg::kStartLow, 0x0000);
  Reg16(t, p, gusreg::kEndHigh, 0x3FFF);
  Reg16(t, p, gusreg::kEndLow, 0xFE00);
  Reg8(t, p, gusreg::kControl, 0x08);
  EXPECT_EQ(rig.Trace(), t);
  GusVoiceState v = rig.card->Voice(1);
  EXPECT_TRUE(v.Running());
  EXPECT_EQ(v.control, 0x08);
  EXPECT_EQ(v.CurrentAddress(), 0x12345u);
  EXPECT_EQ(v.start >> 9, 0x12400u);
  EXPECT_EQ(v.end >> 9, 0xFFFFFu);  // the card keeps 20 address bits
}

TEST(GusDriver, PeekAndPokeReachCardMemory) {
  Rig rig;
  // Besides finding the port, this leaves the reset register at 1, where detection alone leaves it
  // at 0.
  rig.gus.CardMemoryK();
  rig.gus.GusPoke(0xABCDE, 0x77);
  EXPECT_EQ(rig.card->Memory(0xABCDE), 0x77);
  EXPECT_EQ(rig.gus.GusPeek(0xABCDE), 0x77);
  EXPECT_EQ(rig.gus.GusPeek(0xABCDF), 0x00);
}

TEST(GusDriver, WriteBlockCarriesIntoTheNextBankAt64K) {
  Rig rig;
  rig.gus.CardMemoryK();
  const uint16_t p = 0x240;
  const uint8_t data[] = {1, 2, 3, 4};
  rig.pc.bus.StartTrace();
  // Only the mask's high byte changes data, so 0080h leaves the bytes as they are. The low address
  // is written for every byte, the high one only at the start and when the low word wraps from
  // FFFFh to 0.
  rig.gus.GusWriteBlock(data, 4, 0xFFFE, 0x0080);
  std::vector<IoAccess> t;
  t.push_back(W8(p + gusport::kData8, 0x01));
  Reg8(t, p, gusreg::kDramHigh, 0x00);
  Reg16(t, p, gusreg::kDramLow, 0xFFFE);
  t.push_back(W8(p + gusport::kDramData, 1));
  Reg16(t, p, gusreg::kDramLow, 0xFFFF);
  t.push_back(W8(p + gusport::kDramData, 2));
  Reg8(t, p, gusreg::kDramHigh, 0x01);
  Reg16(t, p, gusreg::kDramLow, 0x0000);
  t.push_back(W8(p + gusport::kDramData, 3));
  Reg16(t, p, gusreg::kDramLow, 0x0001);
  t.push_back(W8(p + gusport::kDramData, 4));
  EXPECT_EQ(rig.Trace(), t);
  EXPECT_EQ(rig.card->Memory(0xFFFE), 1);
  EXPECT_EQ(rig.card->Memory(0xFFFF), 2);
  EXPECT_EQ(rig.card->Memory(0x10000), 3);
  EXPECT_EQ(rig.card->Memory(0x10001), 4);
  // Bits 8..15 of the mask flip every byte.
  rig.gus.GusWriteBlock(data, 2, 0x500, 0xFF00);
  // 1 ^ FFh = FEh, and 2 ^ FFh = FDh for the next byte.
  EXPECT_EQ(rig.card->Memory(0x500), 0xFE);
  EXPECT_EQ(rig.card->Memory(0x501), 0xFD);
}

}  // namespace
}  // namespace tw
