#include "model/Configuration.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/DosFile.h"
#include "platform/ReplacementFile.h"
#include "platform/RuntimeError.h"

namespace tw {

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

// The items of the file in order. A number ends at a comma, a blank or a line
// end; blanks and line breaks only separate, so values may be spread over any
// lines. Two commas with no number between them (or a comma before the first
// number) enclose an empty item, which counts as a bad value in its place
// instead of shifting the values after it.
std::vector<std::string> Items(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // an editor's byte order mark
  std::vector<std::string> items;
  std::string cur;
  bool itemEnded = false;  // a number ended since the last comma
  auto endItem = [&] {
    if (!cur.empty()) {
      items.push_back(cur);
      cur.clear();
      itemEnded = true;
    }
  };
  for (char c : text) {
    if (c == ',') {
      endItem();
      if (!itemEnded) items.emplace_back();
      itemEnded = false;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      endItem();
    } else {
      cur += c;
    }
  }
  endItem();
  return items;
}

// A whole decimal number, with an optional sign, and nothing else.
bool ToNumber(const std::string& s, long& out) {
  if (s.empty() || s.size() > 12) return false;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  if (*first == '+') ++first;
  auto [end, error] = std::from_chars(first, last, out);
  return error == std::errc() && end == last && first != last;
}

}  // namespace

Configuration ParseConfiguration(const std::string& text) {
  Configuration config;
  const std::vector<std::string> values = Items(text);
  auto get = [&](size_t index, long& v) { return index < values.size() && ToNumber(values[index], v); };
  for (int i = 0; i < 7; ++i) {
    long v;
    if (get(static_cast<size_t>(i), v) && v >= 0 && v <= 255) config.colors[i] = static_cast<int16_t>(v);
  }
  long hex;
  if (get(7, hex) && hex >= -32768 && hex <= 32767) config.hexMode = static_cast<int16_t>(hex);
  for (int pane = 1; pane <= 3; ++pane) {
    PaneRange range = PaneRangeOf(pane);
    long top, left;
    const size_t at = 8 + 2 * static_cast<size_t>(pane - 1);
    if (get(at, top) && get(at + 1, left) && top >= range.minTop && top <= range.maxTop &&
        left >= range.minLeft && left <= range.maxLeft)
      config.panes[pane] = {static_cast<int16_t>(top), static_cast<int16_t>(left)};
  }
  long truePlayback;
  if (get(14, truePlayback) && truePlayback >= -32768 && truePlayback <= 32767)
    config.truePlayback = static_cast<int16_t>(truePlayback);
  long editPatterns;
  if (get(15, editPatterns) && editPatterns >= -32768 && editPatterns <= 32767)
    config.editPatterns = static_cast<int16_t>(editPatterns);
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
  if (c.TrueOn() || c.EditOn()) s += c.TrueOn() ? "-1\r\n" : "0\r\n";
  if (c.EditOn()) s += "-1\r\n";
  return s;
}

void ReadConfiguration(Dos& dos, const std::string& path, Configuration& config) {
  DosFile in = DosFile::Open(dos, path, OpenMode::Read);
  // The file is three short lines; anything past 4 KB is not configuration.
  uint64_t n = std::min<uint64_t>(dos.Length(in.Handle()), 4096);
  std::string text(n, '\0');
  text.resize(dos.Read(in.Handle(), 0, text.data(), n));
  in.Close();
  config = ParseConfiguration(text);
}

void WriteConfiguration(Dos& dos, const std::string& path, const Configuration& config) {
  std::string text = FormatConfiguration(config);
  ReplacementFile out = dos.BeginReplace(path);
  dos.Write(out.Handle(), 0, text.data(), text.size());
  out.Commit();
}

}  // namespace tw
