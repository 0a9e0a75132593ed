// Writes the seed corpora of the fuzz targets into DIR/<target>/: modules
// built from fixtures (sound and damaged), configuration files, terminal
// input and path pairs.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ModuleBuilder.h"

namespace fs = std::filesystem;
using tw::test::ModuleBuilder;

namespace {

void Put(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::create_directories(dir);
  tw::test::WriteFile(dir / name, bytes);
}

// Copies the string by its length, so NULs inside it reach the file. A bare literal is cut at its
// first NUL when it becomes a std::string, which is why seeds that hold one pass an explicit
// length.
void Put(const fs::path& dir, const std::string& name, const std::string& text) {
  Put(dir, name, std::vector<uint8_t>(text.begin(), text.end()));
}

// Two patterns of notes on all four channels with a few effects, two looped samples.
ModuleBuilder Song() {
  // Returns a new builder by value, so each seed can chain its own damage onto Song() without
  // touching the others.
  ModuleBuilder m;
  m.SetTitle("seed song");
  m.SetSample(1, "saw", 600, 0, 64, 100, 500);
  m.SetSample(2, "short", 40, -3, 32, 0, 1);
  m.SetSongLength(3).SetOrder(0, 0).SetOrder(1, 1).SetOrder(2, 0);
  // Channels 0 and 2 play sample 1, channels 1 and 3 sample 2, and % 36 keeps the index inside the
  // period table. Row 20 on channel 1, for example, gets period entry 21, sample 2, effect 4 and
  // parameter 20.
  for (int row = 0; row < 64; row += 4)
    for (int ch = 0; ch < 4; ++ch)
      m.SetCell(row % 2, row, ch, tw::test::kModPeriods[static_cast<size_t>((row + ch) % 36)], static_cast<uint8_t>(1 + ch % 2),
                static_cast<uint8_t>(row % 16), static_cast<uint8_t>(row));
  m.SetCell(0, 10, 0, 0, 0, 0xF, 3);  // speed
  m.SetCell(1, 20, 1, 0, 0, 0xC, 40);  // volume
  return m;
}

void Modules(const fs::path& dir) {
  Put(dir, "song.mod", Song().Build());
  // Position 1 plays pattern 1, whose last row jumps back to position 0. The song never ends by
  // itself; only the host's bound on ticks stops it.
  Put(dir, "jump-back.mod", Song().SetCell(1, 63, 0, 0, 0, 0xB, 0).Build());
  // Breaks to position 1, which jumps to itself on its first row: no wait ever.
  Put(dir, "jump-to-self.mod", Song().SetCell(0, 0, 0, 0, 0, 0xD, 0).SetCell(1, 0, 3, 0, 0, 0xB, 1).Build());
  // The MOD format writes the break's row as two decimal digits, so 0x10 means row 10, not 16.
  Put(dir, "pattern-break.mod", Song().SetCell(0, 5, 2, 0, 0, 0xD, 0x10).Build());
  Put(dir, "song-length-200.mod", Song().SetSongLength(200).Build());
  // Position 1 asks for pattern 200 with the count set to 2, while CheckHeader demands that every
  // played position name a pattern below the count.
  Put(dir, "order-above-127.mod", Song().SetOrder(1, 200).SetPatternCount(2).Build());
  Put(dir, "sample-above-31.mod", Song().SetCell(0, 0, 0, 428, 90, 0, 0).SetCell(0, 1, 1, 428, 255, 0, 0).Build());
  // As a signed 16-bit number 0x8000 is -32768, and ModuleFuzzer counts a sample only when that
  // signed length is above 1. The slot carries just 64 bytes of data.
  Put(dir, "sample-8000h.mod", Song().SetSample(3, "huge", 0x8000, 0, 64, 0, 1, std::vector<uint8_t>(64)).Build());
  Put(dir, "sample-ffffh.mod",
      Song().SetSample(4, "huger", 0xFFFF, 7, 200, 0xFFFF, 0xFFFF, std::vector<uint8_t>(64)).Build());
  // The loop starts at 90 and runs for 50, so it would end at 140 in a sample of length 100.
  Put(dir, "loop-past-end.mod", Song().SetSample(1, "loop", 100, 0, 64, 90, 50).Build());
  // 1084 bytes are the header and 1024 one four-channel pattern, so 1500 more end the file 476
  // bytes into the second pattern. The next seed keeps both patterns (2048) and 300 bytes of
  // sample data.
  Put(dir, "cut-in-pattern.mod", Song().Truncate(1084 + 1500).Build());
  Put(dir, "cut-in-samples.mod", Song().Truncate(1084 + 2048 + 300).Build());
  Put(dir, "song-length-0.mod", Song().SetSongLength(0).Build());
  Put(dir, "header-only.mod", Song().Truncate(1084).Build());
  // The title takes 20 bytes and each sample header 30, so byte 600 falls inside the twentieth
  // sample header.
  Put(dir, "short.mod", Song().Truncate(600).Build());
  Put(dir, "one-byte.mod", std::vector<uint8_t>{0x4D});
}

void Configurations(const fs::path& dir) {
  Put(dir, "defaults.cfg", "31,30,31\r\n112,127,7,120,0\r\n10,2,10,52,4,17\r\n");
  Put(dir, "hex.cfg", "31,30,31\r\n112,127,7,120,-1\r\n10,2,10,52,4,17\r\n");
  // Blanks stand in for commas, bare LF for CR LF, and the third line's values are spread over
  // three lines.
  Put(dir, "blanks.cfg", "31 30 31\n112 127 7 120 1\n10 2\n10 52\n4 17\n");
  Put(dir, "short.cfg", "31,30\r\n");
  // The values overflow different widths: 300 a byte, 70000 and 99999 sixteen bits, the first one
  // thirty-two bits. Others are negative.
  Put(dir, "huge.cfg", "99999999999999,300,-5\r\n112,127,7,120,70000\r\n100,200,-3,52,4,99999\r\n");
  Put(dir, "words.cfg", "blue,red,0x1F\r\n,,,\r\n10;2\r\n");
}

void TerminalInput(const fs::path& dir) {
  // The last byte is a lone Escape, which could still be the start of a sequence; only time
  // passing settles that it is the key.
  Put(dir, "keys", "abc\x1b[A\x1b[1;5B\x1bOP\x1b[15~\x1b[Z\r\t\x7f\x1b");
  // In SGR reports a final M is a press and m a release; 32 added to the button means motion, and
  // 64 is the wheel.
  Put(dir, "sgr-mouse", "\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<32;11;6M\x1b[<64;1;1M");
  Put(dir, "x10-mouse", std::string("\x1b[M \x21\x21\x1b[M#\x21\x21\x1b[M", 16));
  Put(dir, "kitty", "\x1b[57443u\x1b[97;3u\x1b[57443;1:3u\x1b[?1u\x1b[?62;c\x1b[27;5;97~");
  Put(dir, "broken", "\x1b[12;\x1b\x1b[<0;9\x1b[M\x1bO\xe2\x82\x1b[" + std::string(80, '1') + "A");
  // Found by fuzzing: keypad keys whose reported text is a control character.
  Put(dir, "kitty-keypad-text", "\x1b[57403;1;13u\x1b[57399;1;0u\x1b[57400;1;155u");
  // Three well-formed characters of two, three and four bytes come first, then an overlong form
  // (C0 AF) and a surrogate (ED A0 80), both invalid in UTF-8.
  Put(dir, "utf8", "\xc3\xa9\xe2\x94\x80\xf0\x9f\x8e\xb5\xc0\xaf\xed\xa0\x80");
  Put(dir, "replies", "\x1bP1$r0;38:2::1:2:3m\x1b\\\x1b]4;255;rgb:ee/ee/ee\x07\x1bP>|XTerm(379)\x1b\\\x1bP1$r" +
                          std::string(300, 'a') + "\x1b\\\x1bPq\x1b]x");
  // These bytes are one UTF-8 letter, but with the eighth bit taken as Alt they would be Alt+C and
  // Alt+&.
  Put(dir, "eighth-bit-alt", "\xc3\xa6");
}

void Paths(const fs::path& dir) {
  Put(dir, "glob", std::string("*.MOD\0song.mod", 14));
  Put(dir, "dos-star", std::string("*.*\0README", 10));
  Put(dir, "question", std::string("A?C*.M?D\0abcdef.mod", 19));
  Put(dir, "slashes", std::string("/music//\0//song.mod", 19));
  // Found by fuzzing: a star against a name that holds a star itself.
  Put(dir, "star-in-name", std::string("*\0*x", 4));
  Put(dir, "root", std::string("/\0TARNWICK.CFG", 14));
}

// One whole-program input: which files exist, their bytes, then the script.
std::vector<uint8_t> Program(uint8_t flags, const std::vector<uint8_t>& module, const std::string& configuration,
                             const std::vector<uint8_t>& workingCopy, const std::string& script) {
  // The flags byte comes first, then each flagged file as a two-byte length, low byte first, and
  // its bytes. A 300-byte file starts with 2C 01. Lengths must stay below 65536 to fit.
  std::vector<uint8_t> out{flags};
  auto file = [&](uint8_t bit, const std::vector<uint8_t>& bytes) {
    // A file whose flag is clear leaves no trace, not even a zero length, so flags and arguments
    // have to agree.
    if (!(flags & bit)) return;
    out.push_back(static_cast<uint8_t>(bytes.size() & 0xFF));
    out.push_back(static_cast<uint8_t>(bytes.size() >> 8));
    out.insert(out.end(), bytes.begin(), bytes.end());
  };
  file(0x01, module);
  file(0x02, std::vector<uint8_t>(configuration.begin(), configuration.end()));
  file(0x04, workingCopy);
  out.insert(out.end(), script.begin(), script.end());
  return out;
}

void Programs(const fs::path& dir) {
  // Flags: 01 module, 02 configuration, 04 working copy, 08 module named at
  // start, 10 a subdirectory, 20 links, 40 no mouse. FF n lets n x 20 ms pass.
  const std::string cfg = "31,30,31\r\n112,127,7,120,0\r\n10,2,10,52,4,17\r\n";
  const std::vector<uint8_t> song = Song().Build();
  // 0x19 is 25, so each wait lets 25 x 20 ms, half a second, pass.
  const std::string wait = "\xff\x19";
  Put(dir, "first-start", Program(0x09, song, "", {}, wait + "x" + wait + "\t\t\x1b[B\x1b[A"));
  // The literal is split after \x1b because a hex escape takes every hex digit that follows, and
  // f, e and c are such digits.
  Put(dir, "save", Program(0x0B, song, cfg, {}, "\x1b" "f" + wait + "s" + wait));
  Put(dir, "save-as", Program(0x0B, song, cfg, {}, "\x1b" "f" + wait + "a" + wait + "COPY.MOD\r" + wait));
  Put(dir, "open-in-file-dialog",
      Program(0x13, song, cfg, {}, "\x1b" "f" + wait + "o" + wait + "\t\x1b[C\x1b[C\t\x1b[B\x1b[B\r" + wait + "\t\t\x1b[B\r" + wait));
  Put(dir, "file-dialog-by-mouse",
      Program(0x13, song, cfg, {}, "\x1b[<0;5;1M\x1b[<0;5;1m" + wait + "\x1b[<0;8;3M\x1b[<0;8;3m" + wait +
                                        "\x1b[<0;62;24M\x1b[<0;62;24m\x1b[<0;62;24M\x1b[<0;62;24m" + wait +
                                        "\x1b[<0;28;34M\x1b[<0;28;34m" + wait));
  // Flags 06 leave out the module: only the configuration and the working copy exist.
  Put(dir, "backup-reload-and-save",
      Program(0x06, {}, cfg, song, wait + "y" + wait + "\x1b" "f" + wait + "s" + wait));
  Put(dir, "backup-refused", Program(0x07, song, cfg, song, wait + "q" + wait + "n" + wait));
  Put(dir, "song-title-dialog",
      Program(0x0B, song, cfg, {}, "\x1b" "e" + wait + "t" + wait + "\x1b[Hnew title\t\r" + wait + "\x1b" "f" + wait + "s" + wait));
  Put(dir, "sample-dialog",
      Program(0x0B, song, cfg, {}, "\x1b" "s" + wait + "m" + wait + "kick\t99\t\t7\r" + wait + "\x1b" "f" + wait + "s" + wait));
  Put(dir, "play-and-escape", Program(0x0B, song, cfg, {}, "\x1b" "p" + wait + "e\xff\x40\x1b" + wait));
  Put(dir, "colours-and-save-configuration",
      Program(0x0B, song, cfg, {}, "\x1b" "c" + wait + "c" + wait + "\x1b[C\x1b[B\r" + wait + "\x1b" "c" + wait + "s" + wait));
  Put(dir, "window-position", Program(0x0B, song, cfg, {}, "\x1b" "c" + wait + "w" + wait + "\x1b[B\x1b[C\r" + wait));
  // Button down at column 20, row 2, a drag to column 25, row 6, and the release there.
  Put(dir, "drag-pane", Program(0x0B, song, cfg, {}, "\x1b[<0;20;2M\x1b[<32;25;6M" + wait + "\x1b[<0;25;6m" + wait));
  Put(dir, "link-and-missing", Program(0x2B, song, cfg, {}, "\x1b" "f" + wait + "o" + wait + "DANGLING.MOD\r" + wait +
                                                              "\x1b" "f" + wait + "s" + wait));
  Put(dir, "no-mouse-keys", Program(0x4B, song, cfg, {}, "\t\x1b[B\x1b[B\t\x1b[C\x1b[6~\x1b[5~+-\xfe"));
}

// Host input: a count of program steps, the steps, then terminal bytes.
std::string HostInput(const std::string& steps, const std::string& bytes) {
  // The count is one byte, and HostInputFuzzer takes at most 24 steps; any beyond that would be
  // read as terminal bytes.
  return std::string(1, static_cast<char>(steps.size())) + steps + bytes;
}

void HostInputs(const fs::path& dir) {
  // Steps: 0 read a key, 1 wait for a key or a button, 2 wait for the
  // release, 3 pointer and counts, 4 tick wait, 5 flush, 6 menus, 7 file
  // dialog, 8 colour dialog, 9 wait for a key. FF n lets n x 10 ms pass.
  Put(dir, "click-and-release", HostInput(std::string("\x03\x02\x00", 3), "\x1b[<0;10;5M\xff\x02\x1b[<0;10;5m"));
  Put(dir, "menus", HostInput("\x06", "\x1b[C\xff\x05\x1b[B\xff\x05\x1b[<0;12;1M\x1b[<0;12;1m\xff\x05\r"));
  // Step 7 opens the dialog in its Save As mode, since 7 / 10 is even; 17 would give Open.
  Put(dir, "file-dialog", HostInput("\x07", "\t\x1b[C\xff\x05\t\x1b[B\r\xff\x05\x1b[<0;28;34M\x1b[<0;28;34m"));
  Put(dir, "colour-dialog", HostInput("\x08", "\x1b[B\x1b[C\xff\x05\t\r"));
  // Found by fuzzing: Ctrl+Z without a terminal stopped the whole process.
  Put(dir, "ctrl-z", HostInput("\x09", "\x1a\xff\x02x"));
  Put(dir, "waits", HostInput(std::string("\x09\x01\x04\x05", 4), "x\xff\x10y\xff\x10\x1b[<2;3;3M\x1b[<2;3;3m"));
}

// A directory tree (kind byte, name, NUL; links add a target and NUL) and a typed name.
void Directories(const fs::path& dir) {
  // Every string gets a closing NUL, so a link is written as two neighbouring strings, its name
  // and then its target. The typed name comes last, without one.
  auto tree = [](std::initializer_list<std::string> entries, const std::string& typed) {
    std::string out;
    for (const std::string& e : entries) out += e + std::string(1, '\0');
    return out + typed;
  };
  // Kind % 4 picks the type and kind / 4 the parent among the directories made so far, the root
  // being 0. So 4 is a file and 6 a link in the first directory made. That directory's entry must
  // come earlier in the list, or the index wraps round to the root.
  const std::string file(1, '\0'), directory(1, '\1'), link(1, '\2'), pipe(1, '\3');
  const std::string inFirst(1, '\4'), linkInFirst(1, '\6');
  Put(dir, "plain", tree({file + "SONG.MOD", file + "readme.txt", directory + "SUB", inFirst + "INNER.MOD"}, "SONG.MOD"));
  Put(dir, "links", tree({file + "a.mod", link + "to-file.mod", "a.mod", link + "dangling.mod", "nowhere",
                          directory + "D", linkInFirst + "loop", "..", link + "up", "."},
                         "to-file.mod"));
  // The typed name holds a wildcard, so CheckModulePath expects error 64 in every directory.
  Put(dir, "odd-names", tree({file + "\x01\xff\xc3\xa9 x.MOD", file + ".hidden.mod", directory + ".hid",
                              file + std::string(40, 'L') + ".mod", file + "\xe2\x94\x80.MoD"},
                             "*.MOD"));
  // The pipe's name matches *.MOD, yet the file list may hold only regular files, and opening it
  // must give error 75.
  Put(dir, "pipe-named-like-a-module", tree({pipe + "PIPE.MOD", file + "REAL.MOD"}, "PIPE.MOD"));
  // From the root the typed path reaches X.MOD; from inside SUB it names nothing, so Open must
  // answer 53 there.
  Put(dir, "typed-paths", tree({directory + "SUB", inFirst + "X.MOD"}, "SUB/../SUB/X.MOD"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeFuzzSeeds DIR\n");
    return 2;
  }
  fs::path out = argv[1];
  // Each seed follows the input layout its target parses, so a change to a fuzzer's layout has to
  // be made in the matching function here too.
  Modules(out / "ModuleFuzzer");
  Configurations(out / "ConfigurationFuzzer");
  TerminalInput(out / "TerminalInputFuzzer");
  Paths(out / "PathFuzzer");
  Programs(out / "ProgramFuzzer");
  HostInputs(out / "HostInputFuzzer");
  Directories(out / "DirectoryFuzzer");
  return 0;
}
