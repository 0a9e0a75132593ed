#pragma once
// Turns the bytes a terminal sends into key, mouse and modifier events: xterm /
// VT key sequences, ESC-prefixed Alt, SGR and X10 mouse reports, the kitty
// keyboard protocol and the replies to the queries the host sends. No I/O: the
// host feeds bytes with the time they arrived and flushes on timeouts.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/HostEvents.h"

namespace tw {

// A lone Alt key went down (true) or up (false), as the kitty keyboard protocol
// reports it.
struct AltHeld {
  bool held = false;
  bool operator==(const AltHeld&) const = default;
};

// Ctrl+Z: the user asks to suspend the program.
struct Suspend {
  bool operator==(const Suspend&) const = default;
};

// The terminal answered the kitty keyboard protocol query (CSI ? flags u).
struct KeyboardProtocolReply {
  int flags = 0;
  bool operator==(const KeyboardProtocolReply&) const = default;
};

// The terminal answered the primary device attributes query (CSI ? ... c).
struct DeviceAttributesReply {
  bool operator==(const DeviceAttributesReply&) const = default;
};

// The terminal answered a DEC private mode query (DECRPM, CSI ? mode ; value $ y):
// value 1 set, 2 reset, 3 permanently set, 4 permanently reset, 0 unknown mode.
struct ModeReport {
  int mode = 0;
  int value = 0;
  // The terminal knows the mode and can have it on.
  bool Supported() const { return value == 1 || value == 2 || value == 3; }
  bool operator==(const ModeReport&) const = default;
};

// A control string the terminal answered with: a DCS (kind 'P') or OSC (kind
// ']') reply, its body without the introducer and the terminator.
struct ControlString {
  char kind = 0;
  std::string body;
  bool operator==(const ControlString&) const = default;
};

// The marks around pasted text in the terminal's bracketed paste mode
// (CSI 200 ~ before it, start; CSI 201 ~ after it).
struct PasteBracket {
  bool start = false;
  bool operator==(const PasteBracket&) const = default;
};

using InputEvent = std::variant<KeyEvent, MouseEvent, AltHeld, Suspend, KeyboardProtocolReply,
                                DeviceAttributesReply, ModeReport, ControlString, PasteBracket>;

class TerminalInput {
 public:
  // A lone ESC is the Escape key once this long has passed with nothing after it.
  static constexpr double kEscapeTimeout = 0.030;
  // Longest control sequence kept; longer ones are skipped up to their end.
  static constexpr size_t kMaxSequence = 64;
  // Longest control string (DCS, OSC reply) kept; longer ones are dropped.
  static constexpr size_t kMaxString = 256;

  // The terminal's Alt sets the eighth bit of the character (xterm's default
  // eightBitInput): a character U+00A0..U+00FF whose low seven bits are a
  // letter, arriving on its own, is Alt+that letter. Off by default, since
  // elsewhere such a character is a typed letter.
  void SetEightBitMeta(bool on) { eightBitMeta_ = on; }
  bool EightBitMeta() const { return eightBitMeta_; }

  // Decodes bytes that arrived at nowSeconds. An incomplete sequence at the end
  // is kept until more bytes come or it times out.
  void Feed(std::string_view bytes, double nowSeconds);
  // Resolves a kept incomplete sequence once it has timed out.
  void Flush(double nowSeconds);

  // Whether an incomplete sequence is waiting, and when it times out.
  bool HasPending() const { return !pending_.empty(); }
  double Deadline() const { return lastInput_ + kEscapeTimeout; }
  size_t PendingBytes() const { return pending_.size(); }

  // The events decoded so far, oldest first; the queue is emptied.
  std::vector<InputEvent> TakeEvents();

 private:
  // Decodes one token at the front of s and returns the bytes it used, or 0
  // when s is an incomplete token and more bytes may complete it.
  size_t DecodeOne(std::string_view s, bool timedOut);
  size_t DecodePlain(std::string_view s, bool timedOut, bool alt);
  size_t DecodeCsi(std::string_view s, bool timedOut);
  size_t DecodeSs3(std::string_view s, bool timedOut);
  size_t DecodeX10Mouse(std::string_view s, bool timedOut);
  size_t DecodeString(std::string_view s, bool timedOut);
  bool DecodeEightBitMeta(std::string_view bytes);
  void Decode(std::string_view s, bool timedOut);

  struct Params;
  void OnCsi(char marker, const Params& p, char final);
  void OnKittyKey(const Params& p);
  void OnModeReport(std::string_view body);
  void OnSgrMouse(const Params& p, bool release);
  void Wheel(int button, int row, int col);
  void Key(KeyCode code, int modifiers, int eventType);
  void Char(char32_t ch, int modifiers);
  void SetAltKeys(unsigned keys);

  std::string pending_;
  double lastInput_ = 0;
  bool skippingSequence_ = false;  // inside an over-long CSI, dropping up to its final byte
  bool skippingString_ = false;    // inside an over-long control string, dropping up to its end
  bool eightBitMeta_ = false;
  unsigned altKeys_ = 0;           // kitty: bit 0 left Alt down, bit 1 right Alt down
  MouseButton x10Button_ = MouseButton::None;
  std::vector<InputEvent> events_;
};

}  // namespace tw
