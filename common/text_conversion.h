// The text of automation arguments and results, and the 8-bit form of a caller's text in
// the calling thread's ANSI code page (the plain conversions are id3/ansi_text.h).
#pragma once
#include <qbplatform.h>
#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

// The text of a BSTR argument; a null BSTR is the empty text.
OleString BstrText(BSTR text);

// A new BSTR with the text, or a null BSTR for the null result.
BSTR AllocBstr(const std::optional<OleString>& text) noexcept;

// Holds the 8-bit form of a wide text until destroyed: in an inline buffer of `Capacity`
// bytes when four bytes per character fit, else on the heap. Raises MemberFailure when the text cannot be converted.
template <size_t Capacity>
class AnsiTextBuffer {
 public:
  explicit AnsiTextBuffer(const OLECHAR* text);
  AnsiTextBuffer(const AnsiTextBuffer&) = delete;
  AnsiTextBuffer& operator=(const AnsiTextBuffer&) = delete;

  // The converted text, or null for a null input.
  const char* Text() const noexcept { return m_text; }
  bool OnHeap() const noexcept { return m_heap != nullptr; }

 private:
  char* Reserve(size_t bytes);

  char m_inline[Capacity];
  std::unique_ptr<char[]> m_heap;
  size_t m_heapSize = 0;
  char* m_text = nullptr;
};

extern template class AnsiTextBuffer<1024>;
extern template class AnsiTextBuffer<128>;
