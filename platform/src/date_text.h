// DATE values and their ISO 8601 text.
//
// A DATE counts days since 1899-12-30. Its integer part is the day (negative before that
// date) and its fraction is always the time of day, counted away from zero: -1.25 is
// 1899-12-29 06:00, and -0.5 is the same instant as 0.5.
#pragma once
#include <oleauto.h>

#include <string>

namespace date_text {

// DATE values with a day from 0100-01-01 to 9999-12-31.
bool IsValid(double date);

// Parses "YYYY-MM-DD", optionally followed by 'T' or a blank and "HH:MM" or "HH:MM:SS",
// with blanks around. False when the text is not such a date or names no real day.
bool Parse(const OLECHAR* text, size_t length, DATE* date);

// "YYYY-MM-DD" when the time rounds to midnight, else "YYYY-MM-DDTHH:MM:SS".
// False for dates outside the valid range.
bool Format(DATE date, std::u16string* text);

}  // namespace date_text
