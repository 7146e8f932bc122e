/*
 * Converts between Python dates and the automation DATE by way of whole days from 1899-12-30 and
 * milliseconds within the day. Both public conversions and the type check call ImportDateTime
 * first, since the datetime macros read through a pointer that is null until then.
 */
#include "host/python/ole_date.h"

#include <datetime.h>

#include <cmath>
#include <stdexcept>

namespace py = pybind11;

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

// The C API of datetime is a per-file pointer, filled on first use.
void ImportDateTime() {
  if (!PyDateTimeAPI) {
    PyDateTime_IMPORT;
    if (!PyDateTimeAPI) throw py::error_already_set();
  }
}

// Python's own calendar does the counting; an impossible date surfaces as the Python exception.
long DayNumber(int year, int month, int day) {
  py::object date = py::reinterpret_steal<py::object>(PyDate_FromDate(year, month, day));
  if (!date) throw py::error_already_set();
  return date.attr("toordinal")().cast<long>();
}

long EpochDay() {
  static const long epoch = DayNumber(1899, 12, 30);
  return epoch;
}

}  // namespace

bool IsPythonDate(py::handle value) {
  ImportDateTime();
  return PyDate_Check(value.ptr());
}

DATE DateFromPython(py::handle value) {
  ImportDateTime();
  PyObject* object = value.ptr();
  const long days =
      DayNumber(PyDateTime_GET_YEAR(object), PyDateTime_GET_MONTH(object), PyDateTime_GET_DAY(object)) - EpochDay();
  long long milliseconds = 0;
  // A plain date has no time fields to read, so it stands for midnight. Microseconds round half
  // up: 1500 gives 2 milliseconds.
  if (PyDateTime_Check(object))
    milliseconds = (PyDateTime_DATE_GET_HOUR(object) * 3600LL + PyDateTime_DATE_GET_MINUTE(object) * 60LL +
                    PyDateTime_DATE_GET_SECOND(object)) *
                       1000 +
                   (PyDateTime_DATE_GET_MICROSECOND(object) + 500) / 1000;
  const double fraction = static_cast<double>(milliseconds) / kMillisecondsPerDay;
  // The fraction moves away from zero on both sides: 1899-12-29 06:00 has days = -1 and fraction
  // 0.25, giving -1.25.
  return days >= 0 ? days + fraction : days - fraction;
}

py::object DateToPython(DATE value) {
  ImportDateTime();
  if (!std::isfinite(value)) throw py::value_error("the DATE is not a number");
  double whole = std::trunc(value);
  // A coarse bound that keeps the cast to int below in range; the exact limit of the calendar is
  // enforced by the addition at the end, which raises OverflowError.
  if (std::fabs(whole) > 4e6) throw std::overflow_error("the DATE lies outside the years 1 to 9999");
  long long milliseconds = std::llround(std::fabs(value - whole) * kMillisecondsPerDay);
  if (milliseconds >= static_cast<long long>(kMillisecondsPerDay)) {  // rounded up to the next whole day
    milliseconds = 0;
    whole += value < 0 ? -1 : 1;
  }
  py::object epoch = py::reinterpret_steal<py::object>(PyDateTime_FromDateAndTime(1899, 12, 30, 0, 0, 0, 0));
  // Days keep their sign while the time is positive: -1.25 becomes -1 day and 21600 seconds, which
  // lands on 1899-12-29 06:00.
  py::object offset = py::reinterpret_steal<py::object>(PyDelta_FromDSU(
      static_cast<int>(whole), static_cast<int>(milliseconds / 1000), static_cast<int>(milliseconds % 1000) * 1000));
  if (!epoch || !offset) throw py::error_already_set();
  return epoch + offset;
}
