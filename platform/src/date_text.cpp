// DATE conversions through a linear day count (days since 1899-12-30 as an ordinary real
// number line) and the proleptic Gregorian calendar.
#include "date_text.h"
#include "number_text.h"

#include <cmath>
#include <cstdio>

namespace date_text {
namespace {

constexpr double kFirstValidDay = -657434;  // 0100-01-01
constexpr double kLastValidDay = 2958465;   // 9999-12-31
// DATE has no leap seconds, so every day has this many.
constexpr int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 to a civil date and back (era-based Gregorian arithmetic).
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end of the year; January and
  // February therefore belong to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, from 0. The 153 / 5 step reproduces the 31 and 30 day month
  // pattern: March starts at 0, April at (153 + 2) / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, through the same March-based eras.
void CivilFromDays(int64_t z, int64_t* year, unsigned* month, unsigned* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out of the day count before dividing by 365, so the last day of a leap
  // year does not spill into the next one.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int64_t>(yoe) + era * 400 + (*month <= 2);
}

// This is -25569, so subtracting it moves a 1970-based count to the DATE base and adding it goes
// back.
constexpr int64_t kEpochFromUnix = DaysFromCivil(1899, 12, 30);

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, since it indexes the table.
unsigned DaysInMonth(int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Reads between `minDigits` and `maxDigits` digits at `pos`.
bool ReadNumber(const OLECHAR* text, size_t end, size_t* pos, int minDigits, int maxDigits, unsigned* value) {
  unsigned result = 0;
  int count = 0;
  while (*pos < end && count < maxDigits && text[*pos] >= u'0' && text[*pos] <= u'9') {
    result = result * 10 + (text[*pos] - u'0');
    ++*pos;
    ++count;
  }
  *value = result;
  // Digits beyond maxDigits stay unread, so a longer run fails at the separator or end check that
  // follows.
  return count >= minDigits;
}

bool Expect(const OLECHAR* text, size_t end, size_t* pos, OLECHAR c) {
  if (*pos >= end || text[*pos] != c) return false;
  ++*pos;
  return true;
}

}  // namespace

// The limits are exclusive and one day out, because the time of day extends away from zero:
// -657434.75 is still 0100-01-01, at 18:00. NaN fails both comparisons.
bool IsValid(double date) { return date > kFirstValidDay - 1 && date < kLastValidDay + 1; }

bool Parse(const OLECHAR* text, size_t length, DATE* date) {
  size_t pos = 0;
  size_t end = length;
  while (pos < end && number_text::IsBlank(text[pos])) ++pos;
  while (end > pos && number_text::IsBlank(text[end - 1])) --end;

  unsigned year, month, day, hour = 0, minute = 0, second = 0;
  if (!ReadNumber(text, end, &pos, 4, 4, &year) || !Expect(text, end, &pos, u'-') ||
      !ReadNumber(text, end, &pos, 1, 2, &month) || !Expect(text, end, &pos, u'-') ||
      !ReadNumber(text, end, &pos, 1, 2, &day))
    return false;
  if (pos < end) {
    if (text[pos] != u'T' && text[pos] != u't' && text[pos] != u' ') return false;
    ++pos;
    if (!ReadNumber(text, end, &pos, 1, 2, &hour) || !Expect(text, end, &pos, u':') ||
        !ReadNumber(text, end, &pos, 2, 2, &minute))
      return false;
    if (pos < end && (!Expect(text, end, &pos, u':') || !ReadNumber(text, end, &pos, 2, 2, &second))) return false;
    if (pos != end) return false;
  }
  // The month range is tested before DaysInMonth is called, which depends on it.
  if (year < 100 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59)
    return false;

  const int64_t days = DaysFromCivil(year, month, day) - kEpochFromUnix;
  // Before the base date the time is subtracted: 1899-12-29 06:00 has day -1 and time 0.25, giving
  // -1.25.
  const double time = static_cast<double>(hour * 3600 + minute * 60 + second) / kSecondsPerDay;
  *date = days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
  return true;
}

bool Format(DATE date, std::u16string* text) {
  if (!IsValid(date)) return false;
  const double day = std::trunc(date);
  // Puts the time back on an ordinary number line: -1.25 becomes -1 + 0.25 = -0.75.
  const double linear = day + std::fabs(date - day);
  // Rounding to seconds before splitting off the day lets 23:59:59.6 carry into the next midnight.
  const int64_t seconds = std::llround(linear * kSecondsPerDay);
  // Rounds down for negative values, where plain division would round towards zero. -64800 seconds
  // gives day -1, leaving 21600 seconds, which is 06:00.
  const int64_t days = seconds >= 0 ? seconds / kSecondsPerDay : -((-seconds + kSecondsPerDay - 1) / kSecondsPerDay);
  const int64_t secondOfDay = seconds - days * kSecondsPerDay;

  int64_t year;
  unsigned month, dayOfMonth;
  CivilFromDays(days + kEpochFromUnix, &year, &month, &dayOfMonth);
  char buffer[32];
  int n;
  if (secondOfDay == 0) {
    n = std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u", static_cast<long long>(year), month, dayOfMonth);
  } else {
    n = std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02u:%02u:%02u", static_cast<long long>(year), month,
                      dayOfMonth, static_cast<unsigned>(secondOfDay / 3600),
                      static_cast<unsigned>(secondOfDay / 60 % 60), static_cast<unsigned>(secondOfDay % 60));
  }
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return false;
  text->assign(buffer, buffer + n);
  return true;
}

}  // namespace date_text
