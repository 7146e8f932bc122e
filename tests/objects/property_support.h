// Helpers for the tests of the tag's text properties, track and genre.
#pragma once
#include <atlcom.h>
#include <qbplatform.h>

#include <optional>
#include <string>

#include "Quenbrook_h.h"

#include "support/thread_locale_scope.h"



// A text property of the tag; nullopt for a null BSTR. Expects S_OK.
enum class TextProperty { Artist, Album, Title, Comment, Year };
std::optional<std::u16string> Get(IVellumTag* tag, TextProperty property);
HRESULT Put(IVellumTag* tag, TextProperty property, const std::u16string& text);
const char* NameOf(TextProperty property);

LONG Track(IVellumTag* tag);
LONG Genre(IVellumTag* tag);

#include "objects/mutagen_view.h"
#include "support/utf16.h"
