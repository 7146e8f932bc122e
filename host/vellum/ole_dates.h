// Automation dates (days since 1899-12-30, the fraction the time of day) as calendar text.
#pragma once
#include <ole2.h>

#include <optional>
#include <string>

// "2023-03-15 06:00:00"; nullopt for values outside years 1..9999.
std::optional<std::string> DateText(DATE value);
// An ISO 8601 date "YYYY-MM-DD" with an optional time "THH:MM[:SS]" (or a space for the
// T), or a plain day count such as "45000.25".
std::optional<DATE> ParseDate(const std::string& text);
