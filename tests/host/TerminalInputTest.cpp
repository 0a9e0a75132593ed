/*
 * Feeds raw terminal bytes to a TerminalInput and checks the events it decodes. Most tests are
 * tables of Case rows: RunTable passes each row to Decode, which runs a fresh decoder through
 * Feed, Flush and TakeEvents and turns the events into text with Describe for comparison. Times
 * are plain numbers handed in by the caller, so no test waits on a real clock. Tests that depend
 * on timing, split reads or bounded buffering drive a decoder directly, since its pending bytes
 * carry over from one Feed to the next.
 */
#include "host/TerminalInput.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tw {
namespace {

// The enum value is the index, so the names must stand in the order of KeyCode, from Char at 0 to
// F12 at 26. A key code added or moved there needs the same change here, or names shift and a code
// past the end reads outside the array.
const char* KeyName(KeyCode c) {
  static const char* const kNames[] = {"Char", "Enter", "Escape", "Backspace", "Tab", "Up", "Down",
                                       "Left", "Right", "Home", "End", "PageUp", "PageDown", "Insert",
                                       "Delete", "F1", "F2", "F3", "F4", "F5", "F6", "F7",
                                       "F8", "F9", "F10", "F11", "F12"};
  return kNames[static_cast<int>(c)];
}

// Events as short text, so a table row and a failure read the same way.
std::string Describe(const InputEvent& e) {
  // get_if gives null when the event holds another type, so control falls through the tests until
  // one matches.
  if (auto* k = std::get_if<KeyEvent>(&e)) {
    std::string s = KeyName(k->code);
    if (k->code == KeyCode::Char) {
      s += ' ';
      // Printable ASCII stands for itself and the rest is written in decimal, not the usual hex:
      // é, 0xE9, becomes "U+233". A space gives "Char" followed by two spaces.
      if (k->ch >= 0x20 && k->ch < 0x7F) s += static_cast<char>(k->ch);
      else s += "U+" + std::to_string(static_cast<uint32_t>(k->ch));
    }
    // The suffixes have a fixed order, so an expected string must list shift, ctrl, alt and then
    // (esc), whatever order the bytes imply.
    if (k->shift) s += " +shift";
    if (k->ctrl) s += " +ctrl";
    if (k->alt) s += " +alt";
    if (k->afterEscape) s += " (esc)";
    return s;
  }
  if (auto* m = std::get_if<MouseEvent>(&e)) {
    // Both tables are indexed by enum value and must follow the order of MouseAction and of the
    // button enum.
    static const char* const kActions[] = {"Press", "Release", "Move", "Wheel"};
    static const char* const kButtons[] = {"Left", "Right", "Middle", "None"};
    // The wheel leaves early because its text has a step count in place of a button. Row is
    // printed before column here and below, the reverse of the wire order: ESC [ < 64;7;3 M reads
    // "Wheel -1 3,7".
    if (m->action == MouseAction::Wheel)
      return "Wheel " + std::to_string(m->wheel) + " " + std::to_string(m->row) + "," + std::to_string(m->col);
    return std::string("Mouse ") + kActions[static_cast<int>(m->action)] + " " +
           kButtons[static_cast<int>(m->button)] + " " + std::to_string(m->row) + "," + std::to_string(m->col);
  }
  if (auto* a = std::get_if<AltHeld>(&e)) return a->held ? "AltHeld 1" : "AltHeld 0";
  if (std::holds_alternative<Suspend>(e)) return "Suspend";
  if (auto* r = std::get_if<KeyboardProtocolReply>(&e)) return "KittyReply " + std::to_string(r->flags);
  if (auto* m = std::get_if<ModeReport>(&e))
    return "Mode " + std::to_string(m->mode) + "=" + std::to_string(m->value) + (m->Supported() ? " yes" : " no");
  if (auto* c = std::get_if<ControlString>(&e)) return std::string("String ") + c->kind + " " + c->body;
  if (auto* b = std::get_if<PasteBracket>(&e)) return b->start ? "PasteStart" : "PasteEnd";
  // Whatever matched nothing above gets this name, so a new event type needs its own branch before
  // this line or it will pass for DeviceAttributes.
  return "DeviceAttributes";
}

// Feeds bytes at t = 0 and lets any pending sequence time out.
std::vector<std::string> Decode(std::string_view bytes, bool eightBitMeta = false) {
  TerminalInput in;
  in.SetEightBitMeta(eightBitMeta);
  in.Feed(bytes, 0.0);
  // One second is well past the escape timeout, so input still waiting for more bytes is settled
  // here: a lone ESC becomes Escape, and a sequence cut short is dropped or read as Alt with a
  // key.
  in.Flush(1.0);
  std::vector<std::string> out;
  for (auto& e : in.TakeEvents()) out.push_back(Describe(e));
  return out;
}

struct Case {
  // A std::string made from a literal ends at the first NUL, which is why the row for byte 0 is
  // written std::string(1, '\0').
  std::string bytes;
  std::vector<std::string> events;
};

void RunTable(const std::vector<Case>& cases, bool eightBitMeta = false) {
  for (const Case& c : cases) {
    std::string shown;
    for (char ch : c.bytes) {
      // Without the cast, bytes from 0x80 up could be negative where char is signed and would be
      // printed so. Unprintable bytes are shown by their decimal value, so ESC appears as \x27 in
      // a failure message.
      const auto b = static_cast<unsigned char>(ch);
      shown += b < 0x20 || b >= 0x7F ? "\\x" + std::to_string(b) + " " : std::string(1, ch);
    }
    EXPECT_EQ(Decode(c.bytes, eightBitMeta), c.events) << "bytes: " << shown;
  }
}

TEST(TerminalInput, TextAndControlBytes) {
  // Control bytes below 0x1B map to the letter 0x60 higher, so 0x01 is Ctrl+a and 0x19 is Ctrl+y,
  // except for those with a key of their own, such as Tab and Enter, and 0x1A, which is Suspend.
  // Byte 0 and 0x1C add 0x40 instead, giving @ and the backslash.
  RunTable({
      {"a", {"Char a"}},
      {"Z~ ", {"Char Z", "Char ~", "Char  "}},
      {"\xc3\xa9", {"Char U+233"}},
      {"\xe2\x82\xac", {"Char U+8364"}},
      {"\xf0\x9f\x98\x80", {"Char U+128512"}},
      {"\r", {"Enter"}},
      {"\n", {"Enter"}},
      {"\t", {"Tab"}},
      {"\x7f", {"Backspace"}},
      {"\x08", {"Backspace"}},
      {"\x01", {"Char a +ctrl"}},
      {"\x03", {"Char c +ctrl"}},
      {"\x19", {"Char y +ctrl"}},
      {"\x1a", {"Suspend"}},
      {std::string(1, '\0'), {"Char @ +ctrl"}},
      {"\x1c", {"Char \\ +ctrl"}},
      {"\x1b", {"Escape"}},
  });
}

TEST(TerminalInput, EscapePrefixIsAlt) {
  // The literals are split after \x1b because a hex escape takes in as many hex digits as follow:
  // "\x1bf" would be one oversized character. The (esc) mark tells Alt spelled as an ESC prefix
  // from Alt given in a modifier parameter, which lacks it. After ESC, 0x1A is an ordinary
  // Ctrl+Alt+z and no longer Suspend.
  RunTable({
      {"\x1b" "f", {"Char f +alt (esc)"}},
      {"\x1b" "F", {"Char F +alt (esc)"}},
      {"\x1b" "1", {"Char 1 +alt (esc)"}},
      {"\x1b\x01", {"Char a +ctrl +alt (esc)"}},
      {"\x1b\x1a", {"Char z +ctrl +alt (esc)"}},
      {"\x1b\r", {"Enter +alt (esc)"}},
      {"\x1b\x7f", {"Backspace +alt (esc)"}},
      {"\x1b\xc3\xa9", {"Escape", "Char U+233"}},  // Alt makes no such character
      {"\x1b\x1b", {"Escape", "Escape"}},
      {"\x1b\x1b[A", {"Escape", "Up"}},
  });
}

TEST(TerminalInput, CursorAndEditingKeys) {
  // One key has several spellings, and all must give the same event. In the keypad forms after ESC
  // O, the final byte is the character plus 0x40: q is 0x71 and gives 1 (0x31), M is 0x4D and
  // gives Enter (0x0D).
  RunTable({
      {"\x1b[A", {"Up"}},       {"\x1b[B", {"Down"}},     {"\x1b[C", {"Right"}},   {"\x1b[D", {"Left"}},
      {"\x1bOA", {"Up"}},       {"\x1bOB", {"Down"}},     {"\x1bOC", {"Right"}},   {"\x1bOD", {"Left"}},
      {"\x1b[H", {"Home"}},     {"\x1b[F", {"End"}},      {"\x1bOH", {"Home"}},    {"\x1bOF", {"End"}},
      {"\x1b[1~", {"Home"}},    {"\x1b[4~", {"End"}},     {"\x1b[7~", {"Home"}},   {"\x1b[8~", {"End"}},
      {"\x1b[5~", {"PageUp"}},  {"\x1b[6~", {"PageDown"}}, {"\x1b[2~", {"Insert"}}, {"\x1b[3~", {"Delete"}},
      {"\x1b[Z", {"Tab +shift"}},
      {"\x1bOM", {"Enter"}},
      {"\x1bOq", {"Char 1"}},
  });
}

// Bracketed paste: the marks come as events of their own, in their place
// among the keys; what lies between is keys as typed.
TEST(TerminalInput, PasteMarks) {
  RunTable({
      {"\x1b[200~ab\x1b[201~", {"PasteStart", "Char a", "Char b", "PasteEnd"}},
      {"x\x1b[200~\r\x1b[201~y", {"Char x", "PasteStart", "Enter", "PasteEnd", "Char y"}},
  });
}

TEST(TerminalInput, FunctionKeys) {
  // The numbers are not contiguous: 16 and 22 are skipped, so F6 is 17 and F11 is 23, and the code
  // cannot be computed from a single offset. In ESC [ [ A the second bracket must not be taken as
  // the final byte, or A would come out as typed text.
  RunTable({
      {"\x1bOP", {"F1"}},     {"\x1bOQ", {"F2"}},     {"\x1bOR", {"F3"}},     {"\x1bOS", {"F4"}},
      {"\x1b[11~", {"F1"}},   {"\x1b[12~", {"F2"}},   {"\x1b[13~", {"F3"}},   {"\x1b[14~", {"F4"}},
      {"\x1b[15~", {"F5"}},   {"\x1b[17~", {"F6"}},   {"\x1b[18~", {"F7"}},   {"\x1b[19~", {"F8"}},
      {"\x1b[20~", {"F9"}},   {"\x1b[21~", {"F10"}},  {"\x1b[23~", {"F11"}},  {"\x1b[24~", {"F12"}},
      {"\x1b[[A", {"F1"}},    {"\x1b[[E", {"F5"}},    {"\x1b[P", {"F1"}},
  });
}

TEST(TerminalInput, XtermModifierParameters) {
  // The modifier parameter is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4. So 6 is 1+1+4, Shift
  // and Ctrl, and 8 is all three. ESC [ 1;5 R is F3 with Ctrl because the first parameter is 1;
  // the similar ESC [ 12;40 R is a cursor report and yields nothing.
  RunTable({
      {"\x1b[1;2A", {"Up +shift"}},
      {"\x1b[1;3B", {"Down +alt"}},
      {"\x1b[1;5C", {"Right +ctrl"}},
      {"\x1b[1;6D", {"Left +shift +ctrl"}},
      {"\x1b[1;7H", {"Home +ctrl +alt"}},
      {"\x1b[1;8F", {"End +shift +ctrl +alt"}},
      {"\x1b[5;5~", {"PageUp +ctrl"}},
      {"\x1b[3;2~", {"Delete +shift"}},
      {"\x1b[1;2P", {"F1 +shift"}},
      {"\x1b[1;5R", {"F3 +ctrl"}},
      {"\x1b[15;3~", {"F5 +alt"}},
      {"\x1b[24;2~", {"F12 +shift"}},
      {"\x1b" "O5A", {"Up +ctrl"}},
      {"\x1b[27;5;97~", {"Char a +ctrl"}},  // modifyOtherKeys
  });
}

TEST(TerminalInput, SgrMouse) {
  // The low two bits of the first number pick the button (0 left, 1 middle, 2 right, 3 none) and
  // 32 marks motion, so 34 is a move with the right button. X10 bytes carry each value plus 32: in
  // "#%$" they are 3, 5 and 4, a release at column 5, row 4. That release names no button, so Left
  // has to be remembered from the press before it.
  RunTable({
      {"\x1b[<0;7;3M", {"Mouse Press Left 3,7"}},
      {"\x1b[<0;7;3m", {"Mouse Release Left 3,7"}},
      {"\x1b[<1;80;50M", {"Mouse Press Middle 50,80"}},
      {"\x1b[<2;1;1M", {"Mouse Press Right 1,1"}},
      {"\x1b[<2;1;1m", {"Mouse Release Right 1,1"}},
      {"\x1b[<32;8;4M", {"Mouse Move Left 4,8"}},
      {"\x1b[<34;8;4M", {"Mouse Move Right 4,8"}},
      {"\x1b[<35;9;5M", {"Mouse Move None 5,9"}},
      {"\x1b[<4;2;2M", {"Mouse Press Left 2,2"}},  // with Shift
      {"\x1b[<128;1;1M", {}},                       // extra button
      {"\x1b[<0;99999999;3M", {"Mouse Press Left 3,9999"}},
      {"\x1b[<0;7M", {}},
      {"\x1b[M !!", {"Mouse Press Left 1,1"}},  // X10 encoding
      {"\x1b[M !!\x1b[M#%$", {"Mouse Press Left 1,1", "Mouse Release Left 4,5"}},
  });
}

// The wheel, up (64) and down (65), in both encodings: one step a report,
// where the pointer is, with or without Shift (4), Alt (8) or Ctrl (16). A
// wheel turned sideways (66, 67), motion with the wheel bit and an SGR
// "release" of the wheel are nothing; an X10 wheel report leaves a held
// button held.
TEST(TerminalInput, WheelReports) {
  // The modifiers add up on top of 64 or 65: 93 is 65+4+8+16 and still one step down. X10 adds
  // another 32, so the byte i, 105, is 73, which is wheel down with Alt.
  RunTable({
      {"\x1b[<64;7;3M", {"Wheel -1 3,7"}},
      {"\x1b[<65;80;50M", {"Wheel 1 50,80"}},
      {"\x1b[<68;2;2M", {"Wheel -1 2,2"}},    // Shift
      {"\x1b[<73;2;2M", {"Wheel 1 2,2"}},     // Alt
      {"\x1b[<80;2;2M", {"Wheel -1 2,2"}},    // Ctrl
      {"\x1b[<93;2;2M", {"Wheel 1 2,2"}},     // all three
      {"\x1b[<64;99999999;3M", {"Wheel -1 3,9999"}},
      {"\x1b[<64;5;5M\x1b[<64;5;5M\x1b[<65;6;5M", {"Wheel -1 5,5", "Wheel -1 5,5", "Wheel 1 5,6"}},
      {"\x1b[<66;1;1M", {}},
      {"\x1b[<67;1;1M", {}},
      {"\x1b[<96;1;1M", {}},
      {"\x1b[<64;1;1m", {}},
      {"\x1b[<64;1M", {}},
      {"\x1b[<192;1;1M", {}},
      {"\x1b[M`!!", {"Wheel -1 1,1"}},   // X10: 32 + 64
      {"\x1b[Ma(#", {"Wheel 1 3,8"}},    // 32 + 65
      {"\x1b[Md!!", {"Wheel -1 1,1"}},   // Shift
      {"\x1b[Mi!!", {"Wheel 1 1,1"}},    // Alt
      {"\x1b[Mp!!", {"Wheel -1 1,1"}},   // Ctrl
      {"\x1b[Mb!!\x1b[Mc!!\x1b[M\x80!!", {}},  // sideways, motion
      {"\x1b[M !!\x1b[Ma!!\x1b[M#!!", {"Mouse Press Left 1,1", "Wheel 1 1,1", "Mouse Release Left 1,1"}},
  });
}

TEST(TerminalInput, MouseDragSequence) {
  EXPECT_EQ(Decode("\x1b[<0;10;5M\x1b[<32;11;5M\x1b[<32;12;6M\x1b[<0;12;6m"),
            (std::vector<std::string>{"Mouse Press Left 5,10", "Mouse Move Left 5,11", "Mouse Move Left 6,12",
                                      "Mouse Release Left 6,12"}));
}

TEST(TerminalInput, KittyKeyboardProtocol) {
  // The fields are key code and shifted code, then modifiers and event kind, then text. Kinds are
  // 1 press, 2 repeat and 3 release; modifiers are again 1 plus bits, so 129 is Num Lock alone and
  // leaves the key plain. Codes 57443 and 57449 are the two Alt keys. AltHeld is sent on a change
  // of state, so the repeat in the second row adds no event.
  RunTable({
      {"\x1b[57443;3:1u", {"AltHeld 1"}},
      {"\x1b[57443;3:1u\x1b[57443;3:2u\x1b[57443;1:3u", {"AltHeld 1", "AltHeld 0"}},
      {"\x1b[57449;3:1u\x1b[57449;1:3u", {"AltHeld 1", "AltHeld 0"}},
      // Both Alt keys: held until the last goes up.
      {"\x1b[57443;3:1u\x1b[57449;3:1u\x1b[57443;3:3u\x1b[57449;1:3u", {"AltHeld 1", "AltHeld 0"}},
      // Alt and a letter.
      {"\x1b[57443;3:1u\x1b[120;3u\x1b[120;3:3u\x1b[57443;1:3u", {"AltHeld 1", "Char x +alt", "AltHeld 0"}},
      // A missed Alt release is put right by the next key without Alt.
      {"\x1b[57443;3:1u\x1b[120u", {"AltHeld 1", "AltHeld 0", "Char x"}},
      {"\x1b[97u", {"Char a"}},
      {"\x1b[97;;97u", {"Char a"}},
      {"\x1b[97;5u", {"Char a +ctrl"}},
      {"\x1b[97;3u", {"Char a +alt"}},
      {"\x1b[97:65;2;65u", {"Char A +shift"}},
      {"\x1b[97;2u", {"Char A +shift"}},
      {"\x1b[49:33;2;33u", {"Char ! +shift"}},
      {"\x1b[97;1:2u", {"Char a"}},  // repeat
      {"\x1b[97;1:3u", {}},          // release
      {"\x1b[233;;233u", {"Char U+233"}},
      {"\x1b[27u", {"Escape"}},
      {"\x1b[13u", {"Enter"}},
      {"\x1b[13;3u", {"Enter +alt"}},
      {"\x1b[9;2u", {"Tab +shift"}},
      {"\x1b[127u", {"Backspace"}},
      {"\x1b[122;5u", {"Suspend"}},
      {"\x1b[99;5u", {"Char c +ctrl"}},
      {"\x1b[57399;129;48u", {"Char 0"}},
      {"\x1b[57413u", {"Char +"}},
      {"\x1b[57414u", {"Enter"}},
      {"\x1b[57417u", {"Left"}},
      {"\x1b[57426u", {"Delete"}},
      {"\x1b[57441;2:1u", {}},  // Shift alone
      {"\x1b[57358u", {}},      // Caps Lock
      {"\x1b[57376u", {}},      // F13
      {"\x1b[1;5:1A", {"Up +ctrl"}},
      {"\x1b[1;1:3A", {}},
      {"\x1b[5;1:3~", {}},
      {"\x1b[1;1:2B", {"Down"}},
      {"\x1b[?31u", {"KittyReply 31"}},
      {"\x1b[?62;22c", {"DeviceAttributes"}},
      {"\x1b[1114112u", {}},  // beyond Unicode
      {"\x1b[55296u", {}},    // surrogate
  });
}

TEST(TerminalInput, MalformedInputIsDropped) {
  // A sequence that fails is dropped without taking its neighbour along: the byte that breaks it
  // off is decoded afresh, as with "(" after the lone lead byte 0xC3. An introducer with nothing
  // behind it counts as Alt with that key once the timeout passes, here without the (esc) mark.
  // Surplus parameters are ignored rather than spoiling the mouse report.
  RunTable({
      {"\x1b[", {"Char [ +alt"}},
      {"\x1b" "O", {"Char O +alt"}},
      {"\x1b[12\x01", {"Char a +ctrl"}},       // sequence broken off by a control byte
      {"\x1b[12\x1b[A", {"Up"}},               // ... or by a new sequence
      {"\x1b[99~", {}},
      {"\x1b[>1;2c", {}},
      {"\x1b[=5u", {}},
      {"\x1b[1 q", {}},                          // with an intermediate byte
      {"\x1b[1;2", {}},                          // cut short
      {"\x1b[I\x1b[O", {}},                      // focus reports
      {"\x1b[12;40R", {}},                       // cursor position report
      {"\x1b" "Oz", {}},
      {"\xff", {}},
      {"\x80", {}},
      {"\xc3(", {"Char ("}},
      {"\xc0\xaf", {}},                          // overlong
      {"\xed\xa0\x80", {}},                      // surrogate
      {"\xf4\x90\x80\x80", {}},                  // beyond Unicode
      {"\xc2\x85", {}},                          // C1 control
      {"\xe2\x82", {}},                          // cut short
      {"\x1b[M !", {}},
      {"\x1b[<0;1;1;1;1;1;1;1;1;1;1;1;1M", {"Mouse Press Left 1,1"}},
  });
}

TEST(TerminalInput, ModeReports) {
  RunTable({
      {"\x1b[?69;2$y", {"Mode 69=2 yes"}},   // known, reset
      {"\x1b[?69;1$y", {"Mode 69=1 yes"}},
      {"\x1b[?69;3$y", {"Mode 69=3 yes"}},   // permanently set
      {"\x1b[?69;4$y", {"Mode 69=4 no"}},    // permanently reset
      {"\x1b[?69;0$y", {"Mode 69=0 no"}},    // not recognised
      {"\x1b[?69;2$yq", {"Mode 69=2 yes", "Char q"}},
      {"\x1b[?69;2$y\x1b[?62;22c", {"Mode 69=2 yes", "DeviceAttributes"}},
      {"\x1b[?69$y", {}},                     // no value
      {"\x1b[?69;2$p", {}},                   // a query, not a report
      {"\x1b[?69;2 $y", {}},                  // other intermediates
      {"\x1b[?69;2$", {}},                    // cut short
      {"\x1b[2$", {"Insert +shift"}},        // without '?' '$' still ends an rxvt key
  });
  // Split anywhere, it still decodes once.
  const std::string reply = "\x1b[?69;2$y";
  // Both halves are non-empty, so the nine bytes give eight cuts. The second half arrives 1 ms
  // later, inside the escape timeout; a longer gap would turn the cut after ESC into an Escape key
  // followed by text.
  for (size_t cut = 1; cut < reply.size(); ++cut) {
    TerminalInput in;
    in.Feed(reply.substr(0, cut), 0.0);
    in.Feed(reply.substr(cut), 0.001);
    in.Flush(1.0);
    auto events = in.TakeEvents();
    // ASSERT rather than EXPECT, because events[0] on the next line must not be read from an empty
    // vector.
    ASSERT_EQ(events.size(), 1u) << cut;
    EXPECT_EQ(Describe(events[0]), "Mode 69=2 yes") << cut;
  }
}

// xterm as installed sends Alt+f as "æ": the eighth bit set on "f".
TEST(TerminalInput, EightBitMetaIsAltWhereTheTerminalSendsIt) {
  // 0xE6 with the top bit cleared is 0x66, the letter f. The reading is taken when the result is a
  // letter and the character comes by itself: 0xB1 would give the digit 1 and stays U+177, and two
  // such characters in one read stay text.
  RunTable(
      {
          {"\xc3\xa6", {"Char f +alt"}},
          {"\xc3\x86", {"Char F +alt"}},   // with Shift
          {"\xe6", {"Char f +alt"}},        // outside a UTF-8 locale: the byte itself
          {"\xc3\xb3", {"Char s +alt"}},
          {"\xc2\xb1", {"Char U+177"}},    // the low bits are a digit: a character
          {"\xc2\xa0", {"Char U+160"}},
          {"\xe2\x82\xac", {"Char U+8364"}},
          {"\xc3\xa6\xc3\xa6", {"Char U+230", "Char U+230"}},  // more than one key: text (a paste)
          {"x\xc3\xa6", {"Char x", "Char U+230"}},
          {"\x1b\xc3\xa6", {"Escape", "Char f +alt"}},  // Escape, then Alt+F
      },
      true);
  // With the setting off, a bare 0xE6 is the lead of a three-byte UTF-8 character whose rest does
  // not come, so the flush drops it.
  RunTable({{"\xc3\xa6", {"Char U+230"}}, {"\xe6", {}}}, false);  // elsewhere it is the letter typed
}

TEST(TerminalInput, ControlStringReplies) {
  RunTable({
      {"\x1bP1$r0;38:2::1:2:3m\x1b\\", {"String P 1$r0;38:2::1:2:3m"}},
      {"\x1bP0$r\x1b\\q", {"String P 0$r", "Char q"}},
      {"\x1bP>|XTerm(379)\x1b\\", {"String P >|XTerm(379)"}},
      {"\x1b]4;255;rgb:eeee/eeee/eeee\x07", {"String ] 4;255;rgb:eeee/eeee/eeee"}},
      {"\x1b]4;255;rgb:ee/ee/ee\x1b\\\x1b[A", {"String ] 4;255;rgb:ee/ee/ee", "Up"}},
      // rxvt ends a reply with a lone ESC: before the next reply, or last.
      {"\x1b]4;255;rgb:eeee/eeee/eeee\x1b\x1b[?1;2c", {"String ] 4;255;rgb:eeee/eeee/eeee", "DeviceAttributes"}},
      {"\x1b]4;255;rgb:eeee/eeee/eeee\x1b", {"String ] 4;255;rgb:eeee/eeee/eeee"}},
      // What is no reply's beginning is Alt with the key (Alt+Shift+P, Alt+]).
      {"\x1bP", {"Char P +alt"}},
      {"\x1bPq", {"Char P +alt", "Char q"}},
      {"\x1bP1", {"Char P +alt", "Char 1"}},
      {"\x1b]", {"Char ] +alt"}},
      {"\x1b]x", {"Char ] +alt", "Char x"}},
      // Broken off by a key, or cut short: dropped, the key kept.
      {"\x1bP1$rab\rc", {"Enter", "Char c"}},
      {"\x1bP1$rab\x1b[A", {"Up"}},
      {"\x1bP1$rab", {}},
  });
  for (const Case& c : std::vector<Case>{
           {"\x1bP1$r0;38:2::1:2:3m\x1b\\", {"String P 1$r0;38:2::1:2:3m"}},
           {"\x1b]4;255;rgb:eeee/eeee/eeee\x1b\x1b[?1;2c", {"String ] 4;255;rgb:eeee/eeee/eeee", "DeviceAttributes"}},
       }) {
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      TerminalInput in;
      // The substring is a temporary that is gone after this statement, so the decoder has to keep
      // its own copy of unfinished bytes.
      in.Feed(c.bytes.substr(0, cut), 0.0);
      in.Feed(c.bytes.substr(cut), 0.001);
      in.Flush(1.0);
      std::vector<std::string> got;
      for (auto& e : in.TakeEvents()) got.push_back(Describe(e));
      EXPECT_EQ(got, c.events) << cut;
    }
  }
  // An over-long one is dropped to its end, keeping little meanwhile.
  for (const Case& c : std::vector<Case>{{"\x1b\\b", {"Char b"}}, {"\x1b\x1b[A", {"Up"}}}) {
    // The 5000 letters exceed what is kept of a string. The decoder must still remember that it is
    // inside one, or the rest would come out as typed keys, and must recognise both endings so
    // that the key after them survives.
    std::string s = "\x1bP1$r" + std::string(5000, 'a') + c.bytes;
    TerminalInput in;
    for (size_t i = 0; i < s.size(); i += 7) {
      // Every read is stamped 0.0, so no timeout can end the string early and only its terminator
      // does.
      in.Feed(std::string_view(s).substr(i, 7), 0.0);
      ASSERT_LE(in.PendingBytes(), TerminalInput::kMaxString + 8);
    }
    in.Flush(1.0);
    std::vector<std::string> got;
    for (auto& e : in.TakeEvents()) got.push_back(Describe(e));
    EXPECT_EQ(got, c.events);
  }
}

TEST(TerminalInput, OverlongSequenceIsSkippedToItsEnd) {
  // The A is the final byte of the sequence and has to be swallowed with it; b is the first real
  // key.
  std::string s = "\x1b[" + std::string(5000, '1') + "Ab";
  TerminalInput in;
  for (size_t i = 0; i < s.size(); i += 7) {
    in.Feed(std::string_view(s).substr(i, 7), 0.0);
    // The slack of 2 is smaller than one 7-byte read, so excess bytes must be discarded within
    // Feed itself, not left for a later call.
    ASSERT_LE(in.PendingBytes(), TerminalInput::kMaxSequence + 2);
  }
  in.Flush(1.0);
  auto events = in.TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Describe(events[0]), "Char b");
}

TEST(TerminalInput, SequencesSplitAcrossReads) {
  TerminalInput in;
  // The cuts fall after ESC, inside the parameters, between the bytes of the euro sign (E2 82,
  // then AC) and inside a mouse report. No Flush is called: complete sequences must come out by
  // themselves and leave nothing pending.
  in.Feed("\x1b", 0.000);
  in.Feed("[", 0.001);
  in.Feed("1;5", 0.002);
  in.Feed("A\xe2\x82", 0.003);
  in.Feed("\xac", 0.004);
  in.Feed("\x1b[<0;", 0.005);
  in.Feed("3;4M", 0.006);
  std::vector<std::string> got;
  for (auto& e : in.TakeEvents()) got.push_back(Describe(e));
  EXPECT_EQ(got, (std::vector<std::string>{"Up +ctrl", "Char U+8364", "Mouse Press Left 4,3"}));
  EXPECT_FALSE(in.HasPending());
}

TEST(TerminalInput, LoneEscapeWaitsForItsTimeout) {
  TerminalInput in;
  in.Feed("\x1b", 10.0);
  EXPECT_TRUE(in.HasPending());
  EXPECT_DOUBLE_EQ(in.Deadline(), 10.0 + TerminalInput::kEscapeTimeout);
  // Before the deadline Flush must leave the ESC alone, since the rest of a sequence could still
  // arrive.
  in.Flush(10.01);
  EXPECT_TRUE(in.TakeEvents().empty());
  // The extra millisecond keeps the test clear of rounding exactly at the deadline.
  in.Flush(10.0 + TerminalInput::kEscapeTimeout + 0.001);
  auto events = in.TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Describe(events[0]), "Escape");
  EXPECT_FALSE(in.HasPending());

  // Within the timeout ESC f is Alt+F; after it, Escape and then f.
  in.Feed("\x1b", 20.0);
  in.Feed("f", 20.01);
  ASSERT_EQ(in.TakeEvents().size(), 1u);
  in.Feed("\x1b", 30.0);
  // No Flush comes between the two reads, so Feed has to compare its own time with the deadline
  // and settle the old ESC before it takes the new byte. A gap of 0.01 joins the bytes and 0.05
  // parts them, so kEscapeTimeout has to lie between the two.
  in.Feed("f", 30.05);
  events = in.TakeEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(Describe(events[0]), "Escape");
  EXPECT_EQ(Describe(events[1]), "Char f");
}

TEST(TerminalInput, RandomBytesNeverBreakTheDecoder) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(1234);
  // Bytes weighted towards the ones that start and shape sequences.
  const std::string interesting = "\x1b[O<;:?~uMm0123456789ABCDHFPQRSZ\x01\x1a\r\x7f\xc3\xe2\xf0\x80\xbf";
  TerminalInput in;
  double t = 0;
  size_t events = 0;
  for (int chunk = 0; chunk < 20000; ++chunk) {
    std::string s;
    // The length is 0 to 23, so empty reads occur too.
    int n = static_cast<int>(rng() % 24);
    for (int i = 0; i < n; ++i)
      s += rng() % 2 ? interesting[rng() % interesting.size()] : static_cast<char>(rng() % 256);
    // About one step in four is long enough to expire a pending sequence, which exercises the
    // timeout inside Feed as well as the one in Flush.
    t += (rng() % 4 == 0) ? 0.05 : 0.001;
    in.Feed(s, t);
    if (rng() % 8 == 0) in.Flush(t + 0.05);
    ASSERT_LE(in.PendingBytes(), TerminalInput::kMaxSequence + 2);
    for (auto& e : in.TakeEvents()) {
      ++events;
      if (auto* k = std::get_if<KeyEvent>(&e)) {
        if (k->code == KeyCode::Char) {
          ASSERT_GE(k->ch, 0x20u);
          ASSERT_LE(k->ch, 0x10FFFFu);
          // DEL and the C1 range, 0x7F to 0x9F, may not come through as plain characters.
          ASSERT_FALSE(k->ch >= 0x7F && k->ch < 0xA0 && !k->ctrl);
        }
        // KeyName indexes its table with this value, so a code beyond F12 would read past the end.
        ASSERT_LE(static_cast<int>(k->code), static_cast<int>(KeyCode::F12));
      } else if (auto* m = std::get_if<MouseEvent>(&e)) {
        ASSERT_GE(m->row, 1);
        ASSERT_GE(m->col, 1);
        // Huge coordinates are clamped to 9999 rather than dropped, as the SGR rows with 99999999
        // show.
        ASSERT_LE(m->row, 9999);
        ASSERT_LE(m->col, 9999);
      }
    }
  }
  // Guards against an empty success: a decoder that produced nothing would pass all the checks in
  // the loop.
  EXPECT_GT(events, 1000u);
}

}  // namespace
}  // namespace tw
