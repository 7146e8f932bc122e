// The replacement values of a registrar and their application to a script's text.
#pragma once
#include <ole2.h>

#include <string>
#include <string_view>
#include <vector>

#include "script.h"

namespace quenbrook::registrar {

class Replacements {
 public:
  // The first value given for a name (compared without regard to case) is the one used.
  void add(std::u16string_view name, std::u16string_view value);
  void clear() { entries_.clear(); }
  const std::u16string* find(std::u16string_view name) const;

 private:
  struct Entry {
    std::u16string folded;
    std::u16string value;
  };
  std::vector<Entry> entries_;
};

// One pass over the text: %NAME% becomes NAME's value, %% becomes %. The inserted values are
// not scanned again. A name of kMaxReplacementName characters or more answers E_FAIL; a name
// without a value or a % without its closing one, DISP_E_EXCEPTION.
HRESULT ExpandReplacements(std::u16string_view text, const Replacements& replacements, ExpandedText& out);

}  // namespace quenbrook::registrar
