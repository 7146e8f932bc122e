// datetime.datetime and the automation DATE: days since 1899-12-30 00:00, the fraction the
// time of day; before that day the whole days count back and the fraction still counts
// forward (-1.25 is 1899-12-29 06:00). Times cross as whole milliseconds, rounded both
// ways: a DATE holds no finer time faithfully, so 03:04:05 reads back as 03:04:05.
#pragma once
#include <oleauto.h>
#include <pybind11/pybind11.h>

bool IsPythonDate(pybind11::handle value);  // a datetime.date or datetime.datetime
// A naive datetime's wall-clock time (an aware one's too: its time zone is not applied).
DATE DateFromPython(pybind11::handle value);
// Rounded to the millisecond; ValueError when the DATE is not finite, OverflowError
// outside the years 1 to 9999.
pybind11::object DateToPython(DATE value);
