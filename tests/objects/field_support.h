// Helpers for the field object tests: reaching fields and reading their values.
#pragma once
#include <atlcom.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Quenbrook_h.h"
#include "support/utf16.h"

// A new frame of the kind appended to the tag.
CComPtr<IVellumFrame> AddFrame(IVellumTag* tag, eID3FrameTypes id);
// Frame `index` (0-based) of the tag.
CComPtr<IVellumFrame> ItemAt(IVellumTag* tag, LONG index);
// The field, or null when the frame has none of that ID.
CComPtr<IVellumField> FieldOf(IVellumFrame* frame, LONG fieldId);

std::u16string TextOf(IVellumField* field, LONG item = 1);
LONG LongOf(IVellumField* field);
LONG ItemsOf(IVellumField* field);
// The field's bytes; the status of Binary get in `status` when given.
std::vector<uint8_t> BytesOf(IVellumField* field, HRESULT* status = nullptr);
// A VARIANT holding a one-dimensional byte array with the given lower bound.
VARIANT ByteArrayVariant(const std::vector<uint8_t>& bytes, LONG lowerBound = 0);

// UTF-8 text (file names) as wide text.

// Every member of a field object without a live field answers the field's failure report.
void ExpectStaleField(IVellumField* field);
// The record the field's failure report leaves: "Unknown Error" on IVellumField.
void ExpectFieldRecord();
