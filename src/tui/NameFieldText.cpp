#include "tui/NameFieldText.h"

#include <algorithm>

#include "platform/CodePage437.h"
#include "tui/DriveServices.h"

namespace tw {

void NameFieldText::Set(std::string bytes) {
  bytes_ = std::move(bytes);
  starts_ = NameCharacterStarts(bytes_);
}

size_t NameFieldText::ByteOf(int index) const {
  if (index <= 0) return 0;
  return index < Length() ? starts_[static_cast<size_t>(index)] : bytes_.size();
}

int NameFieldText::IndexOf(size_t b) const {
  return static_cast<int>(std::lower_bound(starts_.begin(), starts_.end(), b) - starts_.begin());
}

int NameFieldText::Insert(int index, const std::string& text) {
  size_t at = ByteOf(index);
  bytes_.insert(at, text);
  starts_ = NameCharacterStarts(bytes_);
  return IndexOf(at + text.size());
}

int NameFieldText::Erase(int index) {
  if (index < 0 || index >= Length()) return std::clamp(index, 0, Length());
  size_t at = ByteOf(index);
  bytes_.erase(at, ByteOf(index + 1) - at);
  starts_ = NameCharacterStarts(bytes_);
  // Two stray bytes brought together may now make one character: the
  // position goes after it rather than into it.
  return IndexOf(at);
}

std::string NameFieldText::Glyphs(int index, int count) const {
  // Cut at character starts, the piece decodes as it does within the name.
  size_t from = ByteOf(index);
  return NameGlyphs(bytes_.substr(from, ByteOf(index + count) - from));
}

std::string TypedNameText(unsigned char key) {
  if (key >= 0x20 && key < 0x7F) return std::string(1, static_cast<char>(key));
  // FFh is the no-break space: a blank no one can tell from a blank.
  if (key >= 0x80 && key < 0xFF) return Cp437ToUtf8(key);
  return "";
}

}  // namespace tw
