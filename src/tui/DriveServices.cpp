#include "tui/DriveServices.h"

#include <algorithm>
#include <cctype>

#include "platform/CodePage437.h"

namespace tw {

void SelectDrive(Pc&, const std::string&) {}

std::string CurrentDirectory(Pc& pc) { return pc.dos.CurrentDirectory(); }

bool DriveExists(Pc&, const std::string&) { return false; }

bool FileExists(Pc& pc, const std::string& name) { return !name.empty() && pc.dos.FileExists(name); }

namespace {

// The character that starts at byte i of a name: its length in bytes and its
// code point; a byte that is no part of one is taken alone, not decoded.
struct NameCharacter {
  size_t length;
  char32_t code;
  bool decoded;
};

NameCharacter CharacterAt(const std::string& name, size_t i) {
  auto b = static_cast<unsigned char>(name[i]);
  if (b < 0x80) return {1, b, true};
  size_t extra = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : 0;
  char32_t cp = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : b & 0x1F;
  bool ok = extra > 0 && i + extra < name.size();
  for (size_t k = 1; ok && k <= extra; ++k) {
    auto c = static_cast<unsigned char>(name[i + k]);
    if ((c & 0xC0) != 0x80) ok = false;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong and surrogate forms are no characters either.
  if (ok && extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
  if (ok && extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ok = false;
  if (!ok) return {1, b, false};
  return {extra + 1, cp, true};
}

}  // namespace

std::string NameGlyphs(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    NameCharacter ch = CharacterAt(name, i);
    i += ch.length;
    if (!ch.decoded) {
      // A byte that is no part of a character shows as its own glyph.
      out += static_cast<char>(ch.code);
    } else if (ch.code < 0x80) {
      out += ch.code >= 0x20 && ch.code < 0x7F ? static_cast<char>(ch.code) : '?';
    } else {
      uint8_t glyph = UnicodeToCp437(ch.code);
      out += glyph != 0 ? static_cast<char>(glyph) : '?';
    }
  }
  return out;
}

std::vector<size_t> NameCharacterStarts(const std::string& name) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < name.size(); i += CharacterAt(name, i).length) starts.push_back(i);
  return starts;
}

std::string FitGlyphs(const std::string& glyphs, size_t width, GlyphsKept kept) {
  if (glyphs.size() <= width) return glyphs;
  if (width == 0) return "";
  if (kept == GlyphsKept::kEnd) return "\xAF" + glyphs.substr(glyphs.size() - (width - 1));
  return glyphs.substr(0, width - 1) + "\xAF";
}

std::string ListField(const std::string& name) {
  std::string shown = FitGlyphs(NameGlyphs(name), 12, GlyphsKept::kStart);
  return shown + std::string(12 - shown.size(), ' ');
}

std::vector<ListEntry> ListDirectories(Pc& pc, size_t capacity) {
  std::vector<ListEntry> out;
  // Hidden (dot) directories stay out, as a directory search leaves hidden
  // entries out; ".." is not hidden and comes first.
  for (const FindEntry& e : pc.dos.Find("*", dosattr::kDirectory)) {
    if (out.size() >= capacity) break;
    if (e.attributes & dosattr::kDirectory) out.push_back({e.name, ListField(e.name)});
  }
  return out;
}

std::vector<ListEntry> ListFiles(Pc& pc, const std::string& pattern, size_t capacity) {
  std::vector<FindEntry> found;
  for (size_t start = 0; start <= pattern.size();) {
    const size_t end = std::min(pattern.find(';', start), pattern.size());
    // Only regular files: a pipe or device named like a module would block a read.
    if (end > start)
      for (const FindEntry& e : pc.dos.Find(pattern.substr(start, end - start), dosattr::kReadOnly | dosattr::kHidden))
        if (!(e.attributes & dosattr::kDirectory)) found.push_back(e);
    start = end + 1;
  }
  if (pattern.find(';') != std::string::npos) {
    // In the order one wildcard gives, and each name once.
    auto folded = [](const std::string& name) {
      std::string f = name;
      for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return f;
    };
    std::sort(found.begin(), found.end(), [&](const FindEntry& a, const FindEntry& b) {
      const std::string la = folded(a.name), lb = folded(b.name);
      return la != lb ? la < lb : a.name < b.name;
    });
    found.erase(std::unique(found.begin(), found.end(),
                            [](const FindEntry& a, const FindEntry& b) { return a.name == b.name; }),
                found.end());
  }
  std::vector<ListEntry> out;
  for (const FindEntry& e : found) {
    if (out.size() >= capacity) break;
    out.push_back({e.name, ListField(e.name)});
  }
  return out;
}

}  // namespace tw
