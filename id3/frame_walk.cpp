/*
 * Wraps the iterators the library creates in owning pointers.
 */
#include "id3/frame_walk.h"

LibraryIterator IterateFrames(ID3_Tag& tag) { return LibraryIterator(tag.CreateIterator()); }

FieldIterator IterateFields(ID3_Frame& frame) { return FieldIterator(frame.CreateIterator()); }
