#include "common/text_conversion.h"

#include <qbplatform.h>
#include <climits>
#include <new>

#include "common/member_failure.h"

namespace {
constexpr char kUnconvertible[] = "a text that cannot be converted to the ANSI code page";
}  // namespace

OleString BstrText(BSTR text) { return text ? OleString(text, SysStringLen(text)) : OleString(); }

BSTR AllocBstr(const std::optional<OleString>& text) noexcept {
  if (!text) return nullptr;
  return SysAllocStringLen(text->data(), static_cast<UINT>(text->size()));
}

template <size_t Capacity>
AnsiTextBuffer<Capacity>::AnsiTextBuffer(const OLECHAR* text) {
  if (text == nullptr) return;
  size_t m = static_cast<size_t>(lstrlenW(text)) + 1;
  // The conversion functions take int lengths: a text beyond them cannot be converted.
  if (m > static_cast<size_t>(INT_MAX) / 4) throw MemberFailure(kUnconvertible);
  size_t size = 4 * m;
  char* buffer = Reserve(size);
  int written = WideCharToMultiByte(CP_THREAD_ACP, 0, text, static_cast<int>(m), buffer, static_cast<int>(size),
                                    nullptr, nullptr);
  if (written <= 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    int needed = WideCharToMultiByte(CP_THREAD_ACP, 0, text, static_cast<int>(m), nullptr, 0, nullptr, nullptr);
    if (needed > 0) {
      size = static_cast<size_t>(needed);
      buffer = Reserve(size);
      written = WideCharToMultiByte(CP_THREAD_ACP, 0, text, static_cast<int>(m), buffer, static_cast<int>(size),
                                    nullptr, nullptr);
    }
  }
  if (written <= 0) throw MemberFailure(kUnconvertible);
  m_text = buffer;
}

// The inline buffer when the size fits it (freeing a heap buffer), else a zero-filled heap
// buffer of that size (the one already held is resized).
template <size_t Capacity>
char* AnsiTextBuffer<Capacity>::Reserve(size_t bytes) {
  if (bytes <= Capacity) {
    m_heap.reset();
    m_heapSize = 0;
    return m_inline;
  }
  if (m_heapSize != bytes) {
    std::unique_ptr<char[]> fresh(new (std::nothrow) char[bytes]());
    if (!fresh) throw MemberFailure(kUnconvertible);
    m_heap = std::move(fresh);
    m_heapSize = bytes;
  }
  return m_heap.get();
}

template class AnsiTextBuffer<1024>;
template class AnsiTextBuffer<128>;
