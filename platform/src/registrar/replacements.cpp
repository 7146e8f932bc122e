/*
 * Keeps named values in a plain list and puts them into a script's text. Adding and finding both
 * fold the name to upper case first, so the list holds folded names only and a lookup is a linear
 * search. The expansion copies the text character by character and tags each one with its origin,
 * which the parser uses to tell script syntax from inserted data.
 */
#include "replacements.h"

namespace quenbrook::registrar {

namespace {
// Names are ASCII words; folding only ASCII letters keeps the comparison exact for them.
std::u16string Folded(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return folded;
}
}  // namespace

void Replacements::add(std::u16string_view name, std::u16string_view value) {
  std::u16string folded = Folded(name);
  for (const Entry& e : entries_)
    if (e.folded == folded) return;
  entries_.push_back(Entry{std::move(folded), std::u16string(value)});
}

const std::u16string* Replacements::find(std::u16string_view name) const {
  const std::u16string folded = Folded(name);
  for (const Entry& e : entries_)
    if (e.folded == folded) return &e.value;
  return nullptr;
}

HRESULT ExpandReplacements(std::u16string_view text, const Replacements& replacements, ExpandedText& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') {
      out.push_back(ScriptChar{text[i], false});
      continue;
    }
    const size_t close = text.find(u'%', i + 1);
    if (close == std::u16string_view::npos) return DISP_E_EXCEPTION;
    const std::u16string_view name = text.substr(i + 1, close - i - 1);
    if (name.empty()) {
      out.push_back(ScriptChar{u'%', true});
    } else {
      if (name.size() >= kMaxReplacementName) return E_FAIL;
      const std::u16string* value = replacements.find(name);
      if (value == nullptr) return DISP_E_EXCEPTION;
      for (char16_t c : *value) out.push_back(ScriptChar{c, true});
    }
    // Goes on after the closing sign. With X holding 5%, the text a%X%b becomes a5%b, and the
    // inserted sign opens no name.
    i = close;
  }
  return S_OK;
}

}  // namespace quenbrook::registrar
