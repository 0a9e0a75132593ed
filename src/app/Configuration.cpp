/*
 * Turns the settings text into a Configuration and back. Reading splits the text into items and
 * checks each number against its range, so a bad or absent one leaves the default in place.
 * Writing puts out the same fourteen numbers in the same order. A number's position is its only
 * label, so ParseConfiguration and FormatConfiguration must change together.
 */
#include "app/Configuration.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/RuntimeError.h"

namespace tw {

// An index outside 0..6 is clamped: -1 gives backgroundFill and 9 gives menuGreyed. The table's
// order is also the order of the first seven numbers in the file.
int16_t& ColorScheme::operator[](int i) {
  int16_t* f[] = {&backgroundFill, &infoNormal, &infoHigh, &menuNormal, &menuHot, &menuHighlight, &menuGreyed};
  return *f[i < 0 ? 0 : i > 6 ? 6 : i];
}

int16_t ColorScheme::operator[](int i) const { return const_cast<ColorScheme&>(*this)[i]; }

PaneRange PaneRangeOf(int pane) {
  switch (pane) {
    case 1: return {3, 11, 2, 34};
    case 2: return {3, 11, 2, 52};
    default: return {3, 45, 2, 33};
  }
}

void ResetConfiguration(Configuration& config) { config = Configuration{}; }

namespace {

// The items of the file: anything between commas, blanks and line ends.
std::vector<std::string> Items(const std::string& text) {
  std::vector<std::string> items;
  std::string cur;
  bool any = false;
  for (char c : text) {
    if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      // A comma ends an item even when nothing stands before it, while blanks alone add none: "5 ,
      // 7" gives 5, an empty item and 7.
      if (c == ',' || any) items.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) items.push_back(cur);
  return items;
}

bool ToNumber(const std::string& s, long& out) {
  if (s.empty() || s.size() > 12) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  // strtol stops at the first character it cannot use, so "12x" is refused here and out keeps its
  // old value.
  if (*end != '\0') return false;
  out = v;
  return true;
}

}  // namespace

Configuration ParseConfiguration(const std::string& text) {
  Configuration config;
  std::vector<std::string> items = Items(text);
  // A line break after a comma yields an empty item; keep only the real ones.
  std::vector<std::string> values;
  // Dropping the empty items moves later ones up: in "1,,3" the 3 is read as value 1, not value 2.
  for (auto& i : items)
    if (!i.empty()) values.push_back(i);
  auto get = [&](size_t index, long& v) { return index < values.size() && ToNumber(values[index], v); };
  for (int i = 0; i < 7; ++i) {
    long v;
    if (get(i, v) && v >= 0 && v <= 255) config.colors[i] = static_cast<int16_t>(v);
  }
  long hex;
  if (get(7, hex) && hex >= -32768 && hex <= 32767) config.hexMode = static_cast<int16_t>(hex);
  for (int pane = 1; pane <= 3; ++pane) {
    PaneRange range = PaneRangeOf(pane);
    long top, left;
    // Pane 1 takes values 8 and 9, pane 3 takes 12 and 13. One bad half rejects the pair, so a
    // pane never mixes a read row with a default column.
    size_t at = 8 + 2 * (pane - 1);
    if (get(at, top) && get(at + 1, left) && top >= range.minTop && top <= range.maxTop &&
        left >= range.minLeft && left <= range.maxLeft)
      config.panes[pane] = {static_cast<int16_t>(top), static_cast<int16_t>(left)};
  }
  return config;
}

std::string FormatConfiguration(const Configuration& c) {
  auto n = [](int v) { return std::to_string(v); };
  std::string s;
  s += n(c.colors[0]) + "," + n(c.colors[1]) + "," + n(c.colors[2]) + "\r\n";
  s += n(c.colors[3]) + "," + n(c.colors[4]) + "," + n(c.colors[5]) + "," + n(c.colors[6]) + "," + n(c.hexMode) +
       "\r\n";
  s += n(c.panes[1].originRow) + "," + n(c.panes[1].originColumn) + "," + n(c.panes[2].originRow) + "," +
       n(c.panes[2].originColumn) + "," + n(c.panes[3].originRow) + "," + n(c.panes[3].originColumn) + "\r\n";
  return s;
}

void ReadConfiguration(Dos& dos, const std::string& path, Configuration& config) {
  int h = dos.Open(path, OpenMode::Read);
  std::string text;
  try {
    // The file is three short lines; anything past 4 KB is not configuration.
    uint64_t n = std::min<uint64_t>(dos.Length(h), 4096);
    text.resize(n);
    text.resize(dos.Read(h, 0, text.data(), n));
  } catch (...) {
    dos.Close(h);
    throw;
  }
  dos.Close(h);
  // Reached only after a complete read, so a failure leaves config untouched; on success settings
  // absent from the file go back to their defaults.
  config = ParseConfiguration(text);
}

void WriteConfiguration(Dos& dos, const std::string& path, const Configuration& config) {
  std::string text = FormatConfiguration(config);
  // Begun outside the try because there is nothing to abort until it returns; a failed write and a
  // failed commit both end in AbortReplace.
  Dos::Replacement r = dos.BeginReplace(path);
  try {
    dos.Write(r.handle, 0, text.data(), text.size());
    dos.CommitReplace(r);
  } catch (...) {
    dos.AbortReplace(r);
    throw;
  }
}

}  // namespace tw
