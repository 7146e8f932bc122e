// The fields of a frame read through the field interface, for the listing and for JSON.
#pragma once
#include <qbplatform.h>
#include <ole2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Quenbrook_h.h"
#include "host/vellum/frame_ids.h"

struct FieldReading {
  LONG id = 0;
  FieldKind kind = FieldKind::Text;
  LONG number = 0;
  // The text items, each without the U+FEFF the server's convention puts in front.
  std::vector<OleString> texts;
  std::vector<uint8_t> data;
};

// Every field the frame has, in field-ID order.
std::vector<FieldReading> ReadFields(IVellumFrame* frame, eID3FrameTypes frameId);

// Text as the host shows it: without the leading U+FEFF of the server's convention.
OleString ShownText(const OLECHAR* text);
