#pragma once
// The numeric fields of the sample attributes dialog: a 16-bit word edited as
// four hexadecimal digits typed over the old ones, or as up to five decimal
// characters inserted at the cursor. Pure rules on (value, cursor, key).
#include <cstdint>
#include <string>

#include "editors/TextField.h"

namespace tw {

struct NumericField {
  uint16_t value = 0;
  int cursor = 1;  // 1..4 in hexadecimal, 1..5 in decimal
};

// The field as shown: "0130h", or the decimal value padded with blanks to five.
std::string NumericFieldText(uint16_t value, bool hex);

// The value of decimal text, blanks ignored (all blank is 0). A number above
// 65535 gives 65535, the largest the word holds.
uint16_t DecimalTextValue(const std::string& text);

// Digits (and A-F in hexadecimal), Left, Right, Home, End, Del and Backspace.
FieldKey ApplyNumericKey(NumericField& field, const std::string& key, bool hex);

}  // namespace tw
