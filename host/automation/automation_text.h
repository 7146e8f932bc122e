// Text between the automation API's wide strings and UTF-8, every character of them
// (a BSTR's length is its own, so a U+0000 inside it stays).
#pragma once
#include <qbplatform.h>
#include <oleauto.h>

#include <string>

// UTF-8 of a BSTR (null is empty) and of wide text.
std::string Utf8Of(BSTR text);
std::string Utf8Of(const OleString& text);
// The wide text of UTF-8.
OleString WideOfUtf8(const std::string& text);
