// No byte of a file reaches the terminal as a control code: a module whose
// title and sample names hold every control byte (and escape, OSC, DCS and
// CSI sequences built from them), in a directory whose name and files hold
// them too, shows each byte as its code page 437 glyph, and everything the
// program writes to the terminal parses as the renderer's own sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/ProgramOnPty.h"
#include "platform/CodePage437.h"
#include "support/ModuleBuilder.h"
#include "support/TempDir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::ProgramOnPty;
using test::ProgramOptions;
using test::TempDir;

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// Every control byte but NUL (which ends a name), DEL and the 8-bit CSI,
// then sequences a terminal would act on.
std::vector<std::string> HostileNames() {
  std::string controls;
  for (int b = 1; b < 0x20; ++b) controls += static_cast<char>(b);
  controls += Bytes({0x7F, 0x9B});
  return {
      controls.substr(0, 22),
      controls.substr(22),
      "\x1b]0;owned title\x07",   // OSC: window title
      "\x1b[2J\x1b[31mred\x1b[H",  // CSI: clear, colour, home
      "\x1bP1$qm\x1b\\",           // DCS: status request
      Bytes({0x9B}) + "2J" + Bytes({0x9D}) + "0;x" + Bytes({0x9C, 0x90, 0x07}),  // 8-bit CSI, OSC, ST, DCS
      "\x1b[6n\x1b[c\x1b[>c",      // queries whose answers would arrive as input
      "\x1b""c\x1b(0qqq\x1b)0\x0e",  // reset, line drawing sets, shift out
  };
}
const std::string kHostileTitle = "\x1b]2;t\x07\x1b[?1049l\x1b" "c\a\x9b" "5m";

std::vector<uint8_t> HostileModule() {
  test::ModuleBuilder b;
  b.SetTitle(kHostileTitle);
  std::vector<std::string> names = HostileNames();
  for (size_t i = 0; i < names.size(); ++i) b.SetSample(static_cast<int>(i) + 1, names[i], 100, 0, 64, 0, 1);
  b.SetCell(0, 0, 0, 428, 1, 0, 0);
  return b.Build();
}

// The glyphs a row of the screen should show for these bytes, from a column on.
void ExpectGlyphs(PtyTerminal& t, int row, int col, const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<uint8_t>(bytes[i]);
    PtyCell cell = t.Cell(row, col + static_cast<int>(i));
    EXPECT_EQ(cell.glyph, std::u32string(1, Cp437ToUnicode(b)))
        << "byte " << std::hex << int{b} << " at row " << std::dec << row << ", column " << col + static_cast<int>(i);
  }
}

// What the renderer writes: UTF-8 text without C0 or C1 controls but CR and
// LF, and escape sequences only of the kinds it makes (CSI with digits,
// ";", "?", "<", ">" or the "$" of a mode query, and a final byte of its own
// set), besides the colour queries of start-up. Returns the faults.
std::vector<std::string> ForeignControls(const std::string& out, int& bells) {
  static const std::string kFinals = "mhlHJrsucCMLSTKp";
  std::vector<std::string> faults;
  auto fault = [&](size_t at, const std::string& what) {
    std::string context;
    for (size_t i = at; i < out.size() && i < at + 12; ++i) {
      auto c = static_cast<unsigned char>(out[i]);
      context += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : "\\x" + std::to_string(c);
    }
    faults.push_back(what + " at byte " + std::to_string(at) + ": " + context);
  };
  // The two control strings the host sends once at start-up, asking for the
  // terminal's colours.
  static const std::string kColourQueries[] = {"\x1bP$qm\x1b\\", "\x1b]4;255;?\x1b\\"};
  bells = 0;
  for (size_t i = 0; i < out.size();) {
    auto c = static_cast<unsigned char>(out[i]);
    if (c == 0x1B) {
      auto query = std::find_if(std::begin(kColourQueries), std::end(kColourQueries),
                                [&](const std::string& q) { return out.compare(i, q.size(), q) == 0; });
      if (query != std::end(kColourQueries)) {
        i += query->size();
        continue;
      }
      if (i + 1 >= out.size() || out[i + 1] != '[') {
        fault(i, "escape that is not a CSI");
        ++i;
        continue;
      }
      size_t j = i + 2;
      while (j < out.size() && (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';' || out[j] == '?' ||
                                out[j] == '<' || out[j] == '>' || out[j] == '$'))
        ++j;
      if (j >= out.size() || kFinals.find(out[j]) == std::string::npos) fault(i, "CSI the renderer does not make");
      i = j + 1;
    } else if (c == 0x07) {
      ++bells;
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      if (c != '\r' && c != '\n') fault(i, "control byte");
      ++i;
    } else if (c < 0x80) {
      ++i;
    } else {
      // One UTF-8 character; C1 controls (U+0080..U+009F) and broken
      // sequences would reach the terminal as controls.
      size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
      if (len == 0 || i + len > out.size()) {
        fault(i, "byte that begins no UTF-8 character");
        ++i;
        continue;
      }
      char32_t cp = c & (0xFF >> (len + 1));
      bool ok = true;
      for (size_t k = 1; k < len; ++k) {
        auto cc = static_cast<unsigned char>(out[i + k]);
        ok = ok && (cc & 0xC0) == 0x80;
        cp = (cp << 6) | (cc & 0x3F);
      }
      if (!ok) fault(i, "broken UTF-8");
      else if (cp >= 0x80 && cp < 0xA0) fault(i, "C1 control");
      i += ok ? len : 1;
    }
  }
  return faults;
}

TEST(TerminalInjection, TheOutputCheckKnowsTheRenderersSequencesFromForeignOnes) {
  int bells = 0;
  EXPECT_TRUE(ForeignControls("\x1b[?1049h\x1b[1;1H\x1b[0;38;2;1;2;3m\xe2\x96\x91" "A\r\n\x1b[?69$p"
                              "\x1bP$qm\x1b\\\x1b]4;255;?\x1b\\",
                              bells)
                  .empty());
  for (const std::string& bad : {std::string("\x1b]0;t\x07"), std::string("\x1bP1$qm\x1b\\"),
                                 std::string("\x1b]4;255;?\x07"), std::string("\x1b" "c"),
                                 std::string("\x9b" "2J"), std::string("\xc2\x9b" "2J"), std::string("\x1b[6n"),
                                 std::string("\x0e"), std::string("\x1b[2")}) {
    EXPECT_FALSE(ForeignControls("ok" + bad, bells).empty()) << bad.size();
  }
  ForeignControls("a\x07" "b\x07", bells);
  EXPECT_EQ(bells, 2);
}

TEST(TerminalInjection, ControlBytesInTitleAndSampleNamesShowAsGlyphs) {
  TempDir dir;
  dir.Write("TARNWICK.CFG", test::kDefaultConfig);
  dir.Write("song.mod", HostileModule());
  ProgramOptions o;
  o.args = {"song.mod"};
  ProgramOnPty p(dir.Path(), o);
  ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();

  // The title in the information panel, the names in the Instruments pane.
  ExpectGlyphs(p.Term(), 49, 59, kHostileTitle);
  std::vector<std::string> names = HostileNames();
  for (size_t i = 0; i < names.size(); ++i) ExpectGlyphs(p.Term(), 11 + static_cast<int>(i), 57, names[i]);
  // The terminal kept its screen: nothing switched or cleared it, no title was set.
  EXPECT_TRUE(p.Term().AltScreen());
  EXPECT_EQ(p.Term().Text(1).rfind(test::kMenuBar, 0), 0u);

  // The names again in the sample attributes dialog and the title dialog.
  p.Menu('s', 'm');
  p.Term().WaitQuiet(0.3);
  p.Term().SendKey(PtyKey::Escape);
  p.Term().WaitQuiet(0.3);
  p.Menu('e', 't');
  p.Term().WaitQuiet(0.3);
  p.Term().SendKey(PtyKey::Escape);
  p.Term().WaitQuiet(0.3);
  ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();

  int bells = 0;
  std::vector<std::string> faults = ForeignControls(p.Term().RawOutput(), bells);
  EXPECT_EQ(faults, std::vector<std::string>{});
  EXPECT_EQ(bells, 0) << "the program rang no bell, yet the output holds BEL";
  auto exit = p.Exit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->code, 0);
}

TEST(TerminalInjection, ControlBytesInFileAndDirectoryNamesShowAsGlyphs) {
  TempDir dir;
  const std::string hostileDir = dir / ("d\x1b]0;x\x07" "\x9b" "2J");
  fs::create_directory(hostileDir);
  test::WriteFile(hostileDir + "/TARNWICK.CFG",
                  std::vector<uint8_t>(test::kDefaultConfig.begin(), test::kDefaultConfig.end()));
  const std::string hostileFile = "f\x1b[2J\x07\x9b.mod";
  test::WriteFile(hostileDir + "/" + hostileFile, test::ModuleBuilder().SetTitle("plain").Build());
  fs::create_directory(hostileDir + "/s\x1b" "c\x0e");
  ProgramOptions o;
  ProgramOnPty p(hostileDir, o);
  ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();

  // File > Open... lists the file, the subdirectory and the current directory.
  p.Menu('f', 'o');
  ASSERT_TRUE(p.Term().WaitForText("Open Module", 5)) << p.Term().Screen();
  p.Term().WaitQuiet(0.3);
  // The first entry of the file list and the current directory line show
  // names one way: decoded as UTF-8, controls as "?", a byte that is no part
  // of a character (9Bh here) as its own glyph.
  EXPECT_TRUE(p.Term().Text32(23).substr(13, 11) == U"f?[2J?\u00A2.mod") << p.Term().Screen();
  bool found = false;
  for (int row = 1; row <= 50 && !found; ++row)
    found = p.Term().Text32(row).find(U"/d?]0;x?\u00A22J") != std::u32string::npos;
  EXPECT_TRUE(found) << p.Term().Screen();
  p.Term().SendKey(PtyKey::Escape);
  ASSERT_TRUE(p.WaitMainScreen()) << p.Term().Screen();

  int bells = 0;
  std::vector<std::string> faults = ForeignControls(p.Term().RawOutput(), bells);
  EXPECT_EQ(faults, std::vector<std::string>{});
  EXPECT_EQ(bells, 0);
  auto exit = p.Exit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->code, 0);
}

}  // namespace
}  // namespace tw
