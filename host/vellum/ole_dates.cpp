/*
 * Converts automation dates to calendar text and reads them back from an ISO date or a plain day
 * count. Both directions pass through days counted from 1970-01-01, shifted by kDateEpochFromUnix,
 * with the civil-date helpers doing the calendar arithmetic. The sign belongs to the whole days
 * only and the fraction's size is the time of day, so DateText and ParseDate must treat negative
 * values alike.
 */
#include "host/vellum/ole_dates.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {
// Day 0 of automation dates, counted from 1970-01-01.
constexpr long long kDateEpochFromUnix = -25569;
constexpr double kSecondsPerDay = 86400;
constexpr double kMaxDays = 2958465;  // 9999-12-31
constexpr double kMinDays = -657434;  // 0100-01-01

// Days from 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day falls at the end of a year and January and
  // February belong to the year before.
  y -= m <= 2;
  long long era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

bool Digits(const std::string& text, size_t at, size_t count, unsigned& value) {
  if (at + count > text.size()) return false;
  // An unsigned from_chars takes no sign, and the end check below refuses a partial match such as
  // "1x".
  auto result = std::from_chars(text.data() + at, text.data() + at + count, value);
  return result.ec == std::errc() && result.ptr == text.data() + at + count;
}
}  // namespace

std::optional<std::string> DateText(DATE value) {
  // The extra day lets times on 9999-12-31 through; exactly 2958466 also passes here and is
  // refused by the year check below.
  if (!std::isfinite(value) || value > kMaxDays + 1 || value < kMinDays) return std::nullopt;
  // The whole days count from day 0 whatever the sign; the time of day is the fraction's size.
  double whole = std::trunc(value);
  long long seconds = std::llround(std::fabs(value - whole) * kSecondsPerDay);
  // A fraction such as 0.999999 rounds to 86400 seconds, which would print as 24:00:00, so it is
  // held at 23:59:59.
  if (seconds >= 86400) seconds = 86399;
  long long year;
  unsigned month, day;
  CivilFromDays(static_cast<long long>(whole) + kDateEpochFromUnix, year, month, day);
  if (year < 1 || year > 9999) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02lld:%02lld:%02lld", year, month, day, seconds / 3600,
                seconds / 60 % 60, seconds % 60);
  return std::string(text);
}

std::optional<DATE> ParseDate(const std::string& text) {
  unsigned year, month, day, hour = 0, minute = 0, second = 0;
  if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
    if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day)) return std::nullopt;
    if (text.size() > 10) {
      // The length is tested before text[13] is read.
      if ((text[10] != 'T' && text[10] != ' ') || text.size() < 16 || text[13] != ':') return std::nullopt;
      if (!Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute)) return std::nullopt;
      if (text.size() > 16 && (text.size() != 19 || text[16] != ':' || !Digits(text, 17, 2, second)))
        return std::nullopt;
    }
    if (year < 100 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
      return std::nullopt;
    long long days = DaysFromCivil(year, month, day);
    long long y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    if (m != month || d != day) return std::nullopt;  // 2023-02-30 and the like
    double fraction = (hour * 3600.0 + minute * 60.0 + second) / kSecondsPerDay;
    double whole = static_cast<double>(days - kDateEpochFromUnix);
    // 1899-12-29 06:00 is day -1 and a quarter, so it becomes -1.25; adding the fraction would
    // give -0.75, which reads as day 0 at 18:00.
    return whole < 0 ? whole - fraction : whole + fraction;
  }
  double count = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), count);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  // from_chars also accepts "inf" and "nan".
  if (!std::isfinite(count)) return std::nullopt;
  return count;
}
