// Walking a library tag's frames, and a frame's fields, in order.
#pragma once
#include <id3/tag.h>

#include <cstddef>
#include <memory>

// The library's iterators have no virtual destructor: deleting one through the base
// pointer the library hands out would free it with the base's size. Their destructors do
// nothing, so the storage is released unsized.
struct LibraryIteratorRelease {
  void operator()(ID3_Tag::Iterator* iterator) const noexcept { ::operator delete(static_cast<void*>(iterator)); }
  void operator()(ID3_Frame::Iterator* iterator) const noexcept { ::operator delete(static_cast<void*>(iterator)); }
};
using LibraryIterator = std::unique_ptr<ID3_Tag::Iterator, LibraryIteratorRelease>;
using FieldIterator = std::unique_ptr<ID3_Frame::Iterator, LibraryIteratorRelease>;

LibraryIterator IterateFrames(ID3_Tag& tag);
// A frame's fields in the library's order.
FieldIterator IterateFields(ID3_Frame& frame);
