#pragma once
// The text of a dialog's name field: the name's own bytes, edited and shown
// a character at a time. A name read from a directory comes back byte for
// byte, whatever it holds; characters are counted as NameGlyphs shows them.
#include <string>
#include <vector>

namespace tw {

class NameFieldText {
 public:
  explicit NameFieldText(std::string bytes = {}) { Set(std::move(bytes)); }

  void Set(std::string bytes);
  const std::string& Bytes() const { return bytes_; }
  // Characters (cells when shown).
  int Length() const { return static_cast<int>(starts_.size()); }

  // Positions are 0-based character indexes; Length() is after the last.
  // Inserts text before the character at index; returns the position after it.
  int Insert(int index, const std::string& text);
  // Removes the character at index; returns the position where it stood.
  int Erase(int index);
  // The glyphs of count characters from index on (fewer at the end).
  std::string Glyphs(int index, int count) const;

 private:
  size_t ByteOf(int index) const;
  // The first position at or after byte offset b.
  int IndexOf(size_t b) const;

  std::string bytes_;
  std::vector<size_t> starts_;
};

// What a typed key byte inserts into a name: the UTF-8 text of its code
// page 437 character, or "" for a control character or no character.
std::string TypedNameText(unsigned char key);

}  // namespace tw
