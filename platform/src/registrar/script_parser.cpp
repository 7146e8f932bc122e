// Words are separated by blanks, tabs and line ends. A word is bare, or quoted in single
// quotes (two quotes inside stand for one). Braces and the equals sign are words of their
// own. Keywords compare without regard to case; text that a replacement put in the script
// is never a keyword, a separator or punctuation.
#include "script_parser.h"

#include <cstring>
#include <optional>
#include <string>

#include "../guarded_call.h"
#include "../registry/names.h"

namespace quenbrook::registrar {

namespace {

// Turns expanded script text into a tree of blocks, keys and values by recursive descent. Next
// cuts words from the text and Peek looks one word ahead through peeked_; the grammar above them
// works on words only. Run reads a root name and its opening brace, then Items and Item call each
// other for nested blocks, while TypedValue converts what follows an equals sign to registry
// bytes. A false from a reading step ends the parse. The position at_ only moves forward, so there
// is no going back beyond that one word.
struct Word {
  std::u16string text;
  bool quoted = false;
  bool fromScript = true;  // no character came from a replacement value
};

bool IsSeparator(const ScriptChar& c) {
  return !c.literal && (c.c == u' ' || c.c == u'\t' || c.c == u'\r' || c.c == u'\n');
}

// Does not look at `literal`; callers test it themselves, because a quote from a value still takes
// part in doubling although it cannot end a word.
bool IsQuote(const ScriptChar& c) { return c.c == u'\''; }

// Folds only a to z, which is enough for the ASCII keywords compared with it.
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SameWord(const std::u16string& a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

class Parser {
 public:
  explicit Parser(const ExpandedText& text) : text_(text) {}

  HRESULT Run(Script& script) {
    for (;;) {
      std::optional<Word> word;
      if (!Next(word)) return DISP_E_EXCEPTION;
      // The text may end only here, between root blocks. A script without words gives S_OK and no
      // blocks.
      if (!word) return S_OK;
      RootBlock block;
      if (!RootOf(*word, block.root)) return DISP_E_EXCEPTION;
      if (!Expect(u"{")) return DISP_E_EXCEPTION;
      if (!Items(1, block.items)) return DISP_E_EXCEPTION;
      script.blocks.push_back(std::move(block));
    }
  }

 private:
  // Reads the next word; false on a malformed one, an empty optional at the end.
  bool Next(std::optional<Word>& word) {
    if (peeked_) {
      word = std::move(peeked_);
      // Moving from an optional leaves it engaged, so without the reset the next call would return
      // the emptied word again.
      peeked_.reset();
      return true;
    }
    word.reset();
    while (at_ < text_.size() && IsSeparator(text_[at_])) ++at_;
    if (at_ == text_.size()) return true;
    Word w;
    if (IsQuote(text_[at_]) && !text_[at_].literal) {
      w.quoted = true;
      ++at_;
      for (;;) {
        if (at_ == text_.size()) return false;  // unclosed quote
        const ScriptChar c = text_[at_];
        if (c.literal) w.fromScript = false;
        if (IsQuote(c)) {
          // A pair counts only when both quotes have the same origin. The script's 'it''s' gives
          // it's, while a script quote followed by a value's quote closes the string, and the word
          // then fails because no separator follows.
          const bool doubled = at_ + 1 < text_.size() && IsQuote(text_[at_ + 1]) && text_[at_ + 1].literal == c.literal;
          if (doubled) {
            w.text.push_back(u'\'');
            at_ += 2;
            continue;
          }
          ++at_;
          if (!c.literal) break;  // the closing quote
          // A lone quote from a value is plain text, so the values it's and it''s both give it's.
          w.text.push_back(u'\'');
          continue;
        }
        w.text.push_back(c.c);
        ++at_;
      }
      // A quoted word stands alone.
      if (at_ < text_.size() && !IsSeparator(text_[at_])) return false;
    } else {
      // Blanks from a value do not end the word: when NAME stands for My App, a bare %NAME% is the
      // single word My App.
      while (at_ < text_.size() && !IsSeparator(text_[at_])) {
        const ScriptChar c = text_[at_];
        if (c.literal) {
          w.fromScript = false;
          // Steps over the first of two quotes from a value; the second has the same character and
          // is added below.
          if (IsQuote(c) && at_ + 1 < text_.size() && IsQuote(text_[at_ + 1]) && text_[at_ + 1].literal) ++at_;
        } else if (IsQuote(c)) {
          return false;  // a quote inside a bare word
        }
        w.text.push_back(c.c);
        ++at_;
      }
    }
    word = std::move(w);
    return true;
  }

  // The pointer leads into peeked_, so it is good only until the next call of Next. At the end of
  // the text it is null and the result is still true; false means a malformed word.
  bool Peek(const Word*& word) {
    if (!peeked_) {
      std::optional<Word> w;
      if (!Next(w)) return false;
      peeked_ = std::move(w);
    }
    word = peeked_ ? &*peeked_ : nullptr;
    return true;
  }

  static bool IsPunctuation(const Word& w, std::u16string_view p) { return !w.quoted && w.fromScript && w.text == p; }
  static bool IsKeyword(const Word& w, std::u16string_view k) {
    return !w.quoted && w.fromScript && SameWord(w.text, k);
  }

  bool Expect(std::u16string_view punctuation) {
    std::optional<Word> w;
    return Next(w) && w && IsPunctuation(*w, punctuation);
  }

  static bool RootOf(const Word& w, Root& root) {
    if (IsKeyword(w, u"HKCR") || IsKeyword(w, u"HKEY_CLASSES_ROOT"))
      root = Root::ClassesRoot;
    else if (IsKeyword(w, u"HKCU") || IsKeyword(w, u"HKEY_CURRENT_USER"))
      root = Root::CurrentUser;
    else if (IsKeyword(w, u"HKLM") || IsKeyword(w, u"HKEY_LOCAL_MACHINE"))
      root = Root::LocalMachine;
    else
      return false;
    return true;
  }

  // Braces around 36 characters make 38. Groups of 8, 4, 4, 4 and 12 digits put the dashes at
  // indices 9, 14, 19 and 24.
  static bool IsGuidText(const std::u16string& s) {
    if (s.size() != 38 || s.front() != u'{' || s.back() != u'}') return false;
    for (size_t i = 1; i < 37; ++i) {
      const char16_t c = s[i];
      const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
      if (dash ? c != u'-' : !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
        return false;
    }
    return true;
  }

  // A key or value name: never empty, no backslash (a name is one key, not a path), no
  // control characters, within the registry's length limit.
  static bool ValidName(const Word& w, size_t limit) {
    if (!w.quoted) {
      if (w.fromScript && (w.text == u"{" || w.text == u"}" || w.text == u"=")) return false;
      // A bare word that is wholly the script's own and starts with a brace must be a complete
      // GUID. This catches a brace without its blank: {Name is refused, while the quoted '{Name'
      // is accepted.
      if (!w.text.empty() && w.text[0] == u'{' && w.fromScript && !IsGuidText(w.text)) return false;
    }
    if (w.text.empty() || w.text.size() > limit) return false;
    for (char16_t c : w.text)
      if (c == u'\\' || c < 0x20) return false;
    return true;
  }

  static int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  static bool Number(const std::u16string& s, DWORD& value) {
    uint64_t v = 0;
    size_t i = 0;
    int base = 10;
    // 0x alone is too short for the prefix and is read as decimal, where the x fails. 0x1F gives 1
    // * 16 + 15 = 31.
    if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
      base = 16;
      i = 2;
    }
    if (i == s.size()) return false;
    for (; i < s.size(); ++i) {
      const int d = HexDigit(s[i]);
      if (d < 0 || d >= base) return false;
      v = v * base + d;
      // Tested after each digit, so v fits 32 bits before the next step and the 64-bit product
      // cannot wrap: 4294967295 passes, 4294967296 does not.
      if (v > 0xFFFFFFFFull) return false;
    }
    value = static_cast<DWORD>(v);
    return true;
  }

  // After '=': the type letter and the data.
  bool TypedValue(ScriptValue& value) {
    std::optional<Word> type, data;
    if (!Next(type) || !type || !Next(data) || !data) return false;
    if (IsKeyword(*type, u"s")) {
      if (!data->quoted) return false;
      value.type = REG_SZ;
      // One more unit holds the terminator that c_str() supplies: abc takes (3 + 1) * 2 = 8 bytes.
      const size_t bytes = (data->text.size() + 1) * sizeof(char16_t);
      value.data.resize(bytes);
      std::memcpy(value.data.data(), data->text.c_str(), bytes);
      return true;
    }
    if (IsKeyword(*type, u"d")) {
      DWORD number = 0;
      if (!Number(data->text, number)) return false;
      value.type = REG_DWORD;
      value.data.resize(sizeof number);
      std::memcpy(value.data.data(), &number, sizeof number);
      return true;
    }
    if (IsKeyword(*type, u"b")) {
      // Two digits make a byte, the high one first: 0AFF gives 0x0A and 0xFF. An empty quoted word
      // gives a value with no data.
      const std::u16string& hex = data->text;
      if (hex.size() % 2 != 0) return false;
      value.type = REG_BINARY;
      for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        value.data.push_back(static_cast<BYTE>(hi * 16 + lo));
      }
      return true;
    }
    return false;
  }

  // The items of a block up to its closing brace.
  bool Items(int depth, std::vector<ScriptItem>& items) {
    for (;;) {
      const Word* peek = nullptr;
      if (!Peek(peek) || peek == nullptr) return false;  // unclosed block
      if (IsPunctuation(*peek, u"}")) {
        std::optional<Word> close;
        return Next(close);
      }
      ScriptItem item;
      if (!Item(depth, item)) return false;
      items.push_back(std::move(item));
    }
  }

  bool Item(int depth, ScriptItem& item) {
    std::optional<Word> w;
    if (!Next(w) || !w) return false;
    if (IsKeyword(*w, u"NoRemove"))
      item.mark = Mark::NoRemove;
    else if (IsKeyword(*w, u"ForceRemove"))
      item.mark = Mark::ForceRemove;
    else if (IsKeyword(*w, u"Delete"))
      item.mark = Mark::Delete;
    // From here on w is the word after the mark, if there was one. Only one mark is taken: in
    // NoRemove Delete the second word becomes the key's name.
    if (item.mark != Mark::None && (!Next(w) || !w)) return false;
    if (IsKeyword(*w, u"val")) {
      // Marks belong to keys; a named value cannot carry one.
      if (item.mark != Mark::None) return false;
      std::optional<Word> name;
      if (!Next(name) || !name || !ValidName(*name, registry::kMaxValueNameLength)) return false;
      item.isValue = true;
      item.name = std::move(name->text);
      item.hasValue = true;
      return Expect(u"=") && TypedValue(item.value);
    }
    if (!ValidName(*w, registry::kMaxKeyNameLength)) return false;
    item.name = std::move(w->text);
    const Word* peek = nullptr;
    if (!Peek(peek)) return false;
    if (peek && IsPunctuation(*peek, u"=")) {
      std::optional<Word> equals;
      Next(equals);
      item.hasValue = true;
      if (!TypedValue(item.value)) return false;
      // The Next calls above consumed the word that peek pointed to, so the pointer has to be
      // fetched anew before the brace test.
      if (!Peek(peek)) return false;
    }
    if (peek && IsPunctuation(*peek, u"{")) {
      std::optional<Word> open;
      Next(open);
      // A root block's items have depth 1, so a block at depth 32 is accepted and one at 33
      // refused. This also bounds the recursion between Items and Item.
      if (depth + 1 > kMaxNesting) return false;
      return Items(depth + 1, item.children);
    }
    return true;
  }

  // Held by reference, so the text must outlive the parser.
  const ExpandedText& text_;
  size_t at_ = 0;
  std::optional<Word> peeked_;
};

}  // namespace

HRESULT ParseScript(const ExpandedText& text, Script& script) {
  script = Script{};
  return platform::GuardedCall(
      [&] {
        Parser parser(text);
        const HRESULT hr = parser.Run(script);
        // Drops the blocks parsed before the error, so no part of a malformed script is handed on.
        if (FAILED(hr)) script = Script{};
        return hr;
      },
      E_OUTOFMEMORY);
}

}  // namespace quenbrook::registrar
