#pragma once

// Text helpers shared by the whole system (ZET_STRING and friends). Texts are UTF-8;
// "blanks" are space characters only, never tabs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zet {

// Removes leading and trailing spaces (only spaces).
std::string Trim(std::string_view text);
// The same as a view into the text.
std::string_view TrimmedView(std::string_view text);

// Maps every character to its simple Unicode upper-case form (ä -> Ä, é -> É, ß stays ß),
// as the host does. Every comparison that ignores letter case goes through this function.
std::string UpperCase(std::string_view text);

// True when no byte of the text is 0x80 or above.
bool IsAscii(std::string_view text);

// True when both texts are equal after UpperCase.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Replaces every occurrence of `what` by `with`, left to right, without looking at the
// replacement again. An empty `what` changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view what, std::string_view with);
// The same on the text itself; without an allocation when `what` and `with` are equally long.
void ReplaceAllInPlace(std::string& text, std::string_view what, std::string_view with);

bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);

// Cuts at every occurrence of the delimiter (non-overlapping, left to right). An empty text
// gives one empty field.
std::vector<std::string> Split(std::string_view text, std::string_view delimiter);

// The number at the start of a text: blanks skipped, an optional sign, digits, a full stop as
// the decimal separator and an optional exponent. A text that does not start with a number
// reads as 0 ("12abc" -> 12, "abc" -> 0, "2,5" -> 2, "16.2s (LMS Tech)" -> 16.2).
double NumericReading(std::string_view text);

// Number of occurrences of `delimiter` in `text`; 0 for an empty text or delimiter.
std::int32_t CountDelimiters(std::string_view text, std::string_view delimiter);

// Field `index` (from 0) of `text` cut at `delimiter`, the last field for -1, else empty.
// An empty text or delimiter gives the empty text.
std::string GetField(std::string_view text, std::int32_t index, std::string_view delimiter);

// The characters before the first "," or "."; "0" when there are none.
std::string GetIntegerPart(std::string_view value);

}  // namespace zet
