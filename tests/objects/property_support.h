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

// The U+FEFF the text property puts keep in front of a value.
inline const std::u16string kPutMark(1, u'\uFEFF');
// A text for messages: the text, or "<null>" for none.
inline std::u16string Shown(const std::optional<std::u16string>& text) { return text ? *text : u"<null>"; }
// What Shown gives for no text: the answer of a get that found none.
inline const std::u16string kNone = Shown(std::nullopt);

LONG Track(IVellumTag* tag);
LONG Genre(IVellumTag* tag);

#include "objects/mutagen_view.h"
#include "support/utf16.h"
