#include "model/NoteTable.h"

#include <cstdlib>

namespace tw {

namespace {

// Periods and card frequency values as measured, not computed: some periods
// repeat (G-3 and G#3 are both 135) and B-4 and C-5 share a card value.
constexpr std::array<PeriodEntry, kPeriodRows> kPeriods = {{
    {{'\xB3', '.', '.', '.'}, 0, 0},
    // octave 6, B down to C
    {{'\xB3', 'B', '-', '6'}, 14, 13339}, {{'\xB3', 'A', '#', '6'}, 16, 12598}, {{'\xB3', 'A', '-', '6'}, 17, 11857},
    {{'\xB3', 'G', '#', '6'}, 17, 11264}, {{'\xB3', 'G', '-', '6'}, 17, 10671}, {{'\xB3', 'F', '#', '6'}, 19, 10078},
    {{'\xB3', 'F', '-', '6'}, 21, 9485}, {{'\xB3', 'E', '-', '6'}, 21, 8893}, {{'\xB3', 'D', '#', '6'}, 22, 8448},
    {{'\xB3', 'D', '-', '6'}, 24, 8003}, {{'\xB3', 'C', '#', '6'}, 25, 7558}, {{'\xB3', 'C', '-', '6'}, 27, 7114},
    // octave 5, B down to C
    {{'\xB3', 'B', '-', '5'}, 28, 6669}, {{'\xB3', 'A', '#', '5'}, 30, 6299}, {{'\xB3', 'A', '-', '5'}, 32, 5928},
    {{'\xB3', 'G', '#', '5'}, 34, 5632}, {{'\xB3', 'G', '-', '5'}, 34, 5336}, {{'\xB3', 'F', '#', '5'}, 38, 5039},
    {{'\xB3', 'F', '-', '5'}, 40, 4742}, {{'\xB3', 'E', '-', '5'}, 42, 4446}, {{'\xB3', 'D', '#', '5'}, 45, 4224},
    {{'\xB3', 'D', '-', '5'}, 48, 4002}, {{'\xB3', 'C', '#', '5'}, 50, 3779}, {{'\xB3', 'C', '-', '5'}, 53, 3557},
    // octave 4, B down to C
    {{'\xB3', 'B', '-', '4'}, 57, 3557}, {{'\xB3', 'A', '#', '4'}, 60, 3261}, {{'\xB3', 'A', '-', '4'}, 64, 2964},
    {{'\xB3', 'G', '#', '4'}, 67, 2816}, {{'\xB3', 'G', '-', '4'}, 67, 2668}, {{'\xB3', 'F', '#', '4'}, 76, 2520},
    {{'\xB3', 'F', '-', '4'}, 80, 2371}, {{'\xB3', 'E', '-', '4'}, 85, 2223}, {{'\xB3', 'D', '#', '4'}, 90, 2112},
    {{'\xB3', 'D', '-', '4'}, 95, 2001}, {{'\xB3', 'C', '#', '4'}, 101, 1890}, {{'\xB3', 'C', '-', '4'}, 107, 1779},
    // octave 3, B down to C
    {{'\xB3', 'B', '-', '3'}, 113, 1667}, {{'\xB3', 'A', '#', '3'}, 120, 1575}, {{'\xB3', 'A', '-', '3'}, 127, 1482},
    {{'\xB3', 'G', '#', '3'}, 135, 1408}, {{'\xB3', 'G', '-', '3'}, 135, 1334}, {{'\xB3', 'F', '#', '3'}, 151, 1260},
    {{'\xB3', 'F', '-', '3'}, 160, 1186}, {{'\xB3', 'E', '-', '3'}, 170, 1112}, {{'\xB3', 'D', '#', '3'}, 180, 1056},
    {{'\xB3', 'D', '-', '3'}, 191, 1000}, {{'\xB3', 'C', '#', '3'}, 202, 945}, {{'\xB3', 'C', '-', '3'}, 214, 889},
    // octave 2, B down to C
    {{'\xB3', 'B', '-', '2'}, 227, 834}, {{'\xB3', 'A', '#', '2'}, 240, 787}, {{'\xB3', 'A', '-', '2'}, 254, 741},
    {{'\xB3', 'G', '#', '2'}, 270, 704}, {{'\xB3', 'G', '-', '2'}, 285, 667}, {{'\xB3', 'F', '#', '2'}, 303, 630},
    {{'\xB3', 'F', '-', '2'}, 320, 593}, {{'\xB3', 'E', '-', '2'}, 340, 556}, {{'\xB3', 'D', '#', '2'}, 360, 528},
    {{'\xB3', 'D', '-', '2'}, 381, 500}, {{'\xB3', 'C', '#', '2'}, 404, 472}, {{'\xB3', 'C', '-', '2'}, 428, 445},
    // octave 1, B down to C
    {{'\xB3', 'B', '-', '1'}, 453, 417}, {{'\xB3', 'A', '#', '1'}, 480, 394}, {{'\xB3', 'A', '-', '1'}, 509, 371},
    {{'\xB3', 'G', '#', '1'}, 539, 352}, {{'\xB3', 'G', '-', '1'}, 571, 333}, {{'\xB3', 'F', '#', '1'}, 605, 315},
    {{'\xB3', 'F', '-', '1'}, 641, 296}, {{'\xB3', 'E', '-', '1'}, 679, 278}, {{'\xB3', 'D', '#', '1'}, 720, 264},
    {{'\xB3', 'D', '-', '1'}, 763, 250}, {{'\xB3', 'C', '#', '1'}, 808, 236}, {{'\xB3', 'C', '-', '1'}, 856, 222},
    // octave 0, B down to C
    {{'\xB3', 'B', '-', '0'}, 907, 208}, {{'\xB3', 'A', '#', '0'}, 961, 197}, {{'\xB3', 'A', '-', '0'}, 1018, 185},
    {{'\xB3', 'G', '#', '0'}, 1078, 176}, {{'\xB3', 'G', '-', '0'}, 1143, 167}, {{'\xB3', 'F', '#', '0'}, 1211, 157},
    {{'\xB3', 'F', '-', '0'}, 1283, 148}, {{'\xB3', 'E', '-', '0'}, 1359, 139}, {{'\xB3', 'D', '#', '0'}, 1440, 132},
    {{'\xB3', 'D', '-', '0'}, 1525, 123}, {{'\xB3', 'C', '#', '0'}, 1616, 118}, {{'\xB3', 'C', '-', '0'}, 1712, 111},
}};

// Row number, then four cells of note, sample, effect and parameter.
constexpr size_t kRowChars = 2 + 4 * 11;

constexpr char kHexDigits[] = "0123456789ABCDEF";

// What a damaged cell's sample number 64..255 shows in place of two digits.
constexpr char kUnknownNumber[] = "??";

// Lets a block shorter than 1024 bytes be read like a full one: the absent cells come out as zero
// bytes, which show as the empty note.
uint8_t ByteAt(const std::vector<uint8_t>& block, size_t offset) {
  return offset < block.size() ? block[offset] : 0;
}

// Two decimal digits with a leading zero for 0..63 (the packed-decimal range).
void PutTwoDigits(std::string& text, size_t at, int n) {
  if (n >= 0 && n < 64) {
    text[at] = static_cast<char>('0' + n / 10);
    text[at + 1] = static_cast<char>('0' + n % 10);
  } else {
    text[at] = kUnknownNumber[0];
    text[at + 1] = kUnknownNumber[1];
  }
}

// One cell as stored, with the sample number split over two bytes. The bytes 11 AC 2C 40 give
// sample 18, period 428, effect 12 and parameter 64, which FormatPatternRow shows as C-2 18 C40.
struct CellBytes {
  uint8_t b[4];
  // The high half of the number sits in the upper bits of byte 0 and the low half in those of byte
  // 2: 0x11 and 0x2C give 16 + 2 = 18.
  int Sample() const { return (b[0] & 0xF0) + (b[2] >> 4); }
  // The low four bits of byte 0 are the top of the period: 0x11 and 0xAC give 1 * 256 + 172 = 428.
  int Period() const { return (b[0] & 0x0F) * 256 + b[1]; }
  int Effect() const { return b[2] & 0x0F; }
  int Parameter() const { return b[3]; }
};

CellBytes CellAt(const std::vector<uint8_t>& block, int row, int channel, int channels) {
  size_t o = 4 * (static_cast<size_t>(channels) * static_cast<size_t>(row) + static_cast<size_t>(channel));
  return {{ByteAt(block, o), ByteAt(block, o + 1), ByteAt(block, o + 2), ByteAt(block, o + 3)}};
}

}  // namespace

const std::array<PeriodEntry, kPeriodRows>& PeriodTable() { return kPeriods; }

const PeriodEntry& PeriodTableRow(int index) {
  return kPeriods[index >= 0 && index < kPeriodRows ? static_cast<size_t>(index) : 0];
}

namespace {

// The scan behind NearestPeriodRow: the first of the closest rows in the table's order.
int ScanNearestPeriodRow(int period) {
  int best = 0x7FFF;
  int chosen = 0;
  for (int i = 0; i < kPeriodRows; ++i) {
    int d = std::abs(PeriodTableRow(i).period - period);
    if (d > best) break;
    best = d;
    chosen = i;
  }
  return chosen;
}

// A cell holds a 12-bit period; every pattern row drawn asks for four of
// them, so the answers are worked out once.
constexpr int kCellPeriods = 0x1000;

const std::array<uint8_t, kCellPeriods>& CellPeriodRows() {
  // A local static is filled once, on the first call, and C++ makes other threads wait until that
  // is done.
  static const std::array<uint8_t, kCellPeriods> rows = [] {
    std::array<uint8_t, kCellPeriods> r{};
    // The narrowing loses nothing, as the highest row is 84.
    for (int p = 0; p < kCellPeriods; ++p) r[static_cast<size_t>(p)] = static_cast<uint8_t>(ScanNearestPeriodRow(p));
    return r;
  }();
  return rows;
}

}  // namespace

int NearestPeriodRow(int period) {
  if (period >= 0 && period < kCellPeriods) return CellPeriodRows()[static_cast<size_t>(period)];
  // Only values that do not fit a cell come here. A negative period stays at row 0, and 4096 runs
  // on to the last row, C-0.
  return ScanNearestPeriodRow(period);
}

void FormatPatternRow(const std::vector<uint8_t>& patternBlock, std::string& rowText, int row, int channels,
                      int firstChannel) {
  if (rowText.size() < kRowChars) rowText.resize(kRowChars, ' ');
  PutTwoDigits(rowText, 0, row);
  bool rowInBlock = row >= 0 && row < 64;
  for (int column = 0; column < 4; ++column) {
    size_t base = 2 + 11 * static_cast<size_t>(column);
    const int c = firstChannel + column;
    if (c < 0 || c >= channels) {
      // A page's columns past the module's last channel hold nothing.
      rowText[base] = kPeriods[0].display[0];
      std::fill_n(rowText.begin() + static_cast<std::ptrdiff_t>(base) + 1, 10, ' ');
      continue;
    }
    CellBytes cell = rowInBlock ? CellAt(patternBlock, row, c, channels) : CellBytes{{0, 0, 0, 0}};
    const PeriodEntry& note = PeriodTableRow(NearestPeriodRow(cell.Period()));
    for (size_t i = 0; i < 4; ++i) rowText[base + i] = note.display[i];
    rowText[base + 4] = ' ';
    PutTwoDigits(rowText, base + 5, cell.Sample());
    rowText[base + 7] = ' ';
    rowText[base + 8] = kHexDigits[cell.Effect()];
    rowText[base + 9] = kHexDigits[cell.Parameter() >> 4];
    rowText[base + 10] = kHexDigits[cell.Parameter() & 0x0F];
  }
}

DecodedCell DecodeNoteCell(const std::vector<uint8_t>& patternBlock, int row, int channel, int channels) {
  if (row < 0 || row >= 64 || channel < 0 || channel >= channels) return {};
  CellBytes cell = CellAt(patternBlock, row, channel, channels);
  DecodedCell d;
  d.cardFrequency = static_cast<int16_t>(PeriodTableRow(NearestPeriodRow(cell.Period())).cardFrequency);
  d.sample = static_cast<int16_t>(cell.Sample());
  d.effect = static_cast<int16_t>(cell.Effect());
  d.parameter = static_cast<int16_t>(cell.Parameter());
  return d;
}

}  // namespace tw
