/*
 * Covers the numeric and binary values of fields. Counters must pass through the signed LONG with
 * their bits intact, both from a file and through put_Long. Binary data travels as a SAFEARRAY
 * inside a VARIANT, and the tests pin down which arrays are taken and that a refused one leaves
 * the stored bytes alone.
 */
#include <gtest/gtest.h>

#include "objects/field_support.h"
#include "objects/fixtures.h"
#include "objects/object_support.h"
#include "support/temp_dir.h"

using Bytes = std::vector<uint8_t>;

namespace {
// The frame pointer is a temporary that ends with this statement; the returned field keeps the
// frame alive.
CComPtr<IVellumField> PictureData(IVellumTag* tag) { return FieldOf(AddFrame(tag, ID3_PICTURE), ID3_FIELD_DATA); }
}  // namespace

TEST(FieldNumber, LongIsTheLibrarysValueAsA32BitPattern) {
  TempDir dir;
  const uint32_t stored[] = {0, 42, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
  // Entry i is what stored[i] must read as. LONG is signed, so 0xFFFFFFFF comes back as -1 and
  // 0x80000000 as the lowest LONG, with neither clamped nor refused.
  const LONG read[] = {0, 42, 0x7FFFFFFF, static_cast<LONG>(0x80000000u), -1};
  std::vector<mp3gen::Frame> frames;
  for (uint32_t counter : stored) frames.push_back(mp3gen::playCounterFrame(counter));
  CComPtr<IVellumTag> tag = LinkedTag(WriteTaggedFile(dir.File("c.mp3"), std::move(frames)));
  // The loop below indexes five frames, so the test stops here if play counters were merged or
  // dropped.
  ASSERT_EQ(FrameCount(tag), 5);
  for (LONG i = 0; i < 5; ++i) EXPECT_EQ(LongOf(FieldOf(ItemAt(tag, i), ID3_FIELD_COUNTER)), read[i]) << i;
}

TEST(FieldNumber, LongPutStoresTheSameBits) {
  CComPtr<IVellumTag> tag = NewTag();
  CComPtr<IVellumField> counter = FieldOf(AddFrame(tag, ID3_PLAYCOUNTER), ID3_FIELD_COUNTER);
  // Zero comes last, after a nonzero value, to show that it is stored and not taken as "no value".
  for (LONG value : {-1, 7, static_cast<LONG>(0x80000000u), 0}) {
    EXPECT_EQ(counter->put_Long(value), S_OK);
    EXPECT_EQ(LongOf(counter), value);
  }
}

TEST(FieldBinary, RoundTripWhateverTheLowerBound) {
  CComPtr<IVellumTag> tag = NewTag();
  CComPtr<IVellumField> data = PictureData(tag);
  EXPECT_EQ(BytesOf(data), Bytes{});  // a binary field without data: an empty array
  for (LONG lowerBound : {1, 0, -3}) {
    // The first byte is 11, 10 and then 7, so a put that silently did nothing would leave the
    // previous round's bytes and fail. The 0 inside must not end the data early.
    Bytes bytes = {static_cast<uint8_t>(lowerBound + 10), 0, 255, 1};
    VARIANT value = ByteArrayVariant(bytes, lowerBound);
    EXPECT_EQ(data->put_Binary(value), S_OK);
    // The array is freed before the field is read, so the field must have made its own copy.
    VariantClear(&value);
    EXPECT_EQ(BytesOf(data), bytes) << lowerBound;
  }
  VARIANT empty = ByteArrayVariant({});
  EXPECT_EQ(data->put_Binary(empty), S_OK);
  VariantClear(&empty);
  // An empty array succeeds without erasing anything: the four bytes of the last round, {7, 0,
  // 255, 1}, remain. Clear is what empties the field.
  EXPECT_EQ(BytesOf(data).size(), 4u);  // unchanged
  EXPECT_EQ(data->Clear(), S_OK);
  EXPECT_EQ(BytesOf(data), Bytes{});
}

TEST(FieldBinary, ArraysWithoutAnElementTypeMustHaveOneByteElements) {
  CComPtr<IVellumTag> tag = NewTag();
  CComPtr<IVellumField> data = PictureData(tag);
  uint8_t buffer[3] = {4, 5, 6};
  for (ULONG elementSize : {2u, 1u}) {
    // A zeroed header has no feature flag for a stored element type, so cbElements is the only
    // thing left to judge the elements by. The array and its data live on the stack, so the
    // VARIANT must not be cleared.
    SAFEARRAY array{};
    array.cDims = 1;
    array.cbElements = elementSize;
    array.pvData = buffer;
    array.rgsabound[0] = {3, 0};
    VARIANT value;
    value.vt = VT_ARRAY | VT_UI1;
    value.parray = &array;
    EXPECT_EQ(data->put_Binary(value), elementSize == 1 ? S_OK : E_INVALIDARG);
    // The lock count must be back at zero whether the array was taken or refused.
    EXPECT_EQ(array.cLocks, 0u);
  }
  EXPECT_EQ(BytesOf(data), (Bytes{4, 5, 6}));
}

TEST(FieldBinary, OnlyAOneDimensionalByteArrayIsTaken) {
  CComPtr<IVellumTag> tag = NewTag();
  CComPtr<IVellumField> data = PictureData(tag);
  VARIANT original = ByteArrayVariant({1, 2, 3});
  data->put_Binary(original);

  SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
  SAFEARRAY* twoDimensions = SafeArrayCreate(VT_UI1, 2, square);
  SAFEARRAY* longs = SafeArrayCreateVector(VT_I4, 0, 2);
  // These elements are one byte wide too, so checking the size alone would let them through; the
  // stored element type has to be compared.
  SAFEARRAY* signedBytes = SafeArrayCreateVector(VT_I1, 0, 2);
  SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
  struct Case {
    const char* name;
    VARTYPE vt;
    SAFEARRAY* array;
  } cases[] = {
      {"empty", VT_EMPTY, nullptr},
      {"null array", VT_ARRAY | VT_UI1, nullptr},
      {"by reference", VT_ARRAY | VT_UI1 | VT_BYREF, nullptr},
      {"signed byte type", VT_ARRAY | VT_I1, signedBytes},
      {"word type", VT_ARRAY | VT_UI2, original.parray},
      {"two dimensions", VT_ARRAY | VT_UI1, twoDimensions},
      {"long elements", VT_ARRAY | VT_UI1, longs},
      {"signed elements", VT_ARRAY | VT_UI1, signedBytes},
      {"variant elements", VT_ARRAY | VT_UI1, variants},
      {"text elements", VT_ARRAY | VT_UI1, texts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VARIANT value;
    value.vt = c.vt;
    if (c.vt & VT_BYREF)
      value.pparray = &original.parray;
    else
      value.parray = c.array;
    EXPECT_EQ(data->put_Binary(value), E_INVALIDARG);
    EXPECT_EQ(BytesOf(data), (Bytes{1, 2, 3}));
  }
  // The VARIANTs in the loop only borrowed these arrays, so each is destroyed once here. The
  // original goes last because two cases pointed at it.
  for (SAFEARRAY* array : {twoDimensions, longs, signedBytes, variants, texts}) SafeArrayDestroy(array);
  VariantClear(&original);
}

TEST(FieldBinary, BinaryGetOfOtherKindsAnswersFailWithoutARecord) {
  CComPtr<IVellumTag> tag = NewTag();
  CComPtr<IVellumFrame> picture = AddFrame(tag, ID3_PICTURE);
  for (LONG fieldId : {ID3_FIELD_DESCRIPTION, ID3_FIELD_PICTURETYPE}) {
    // Unlike a stale field, a field of another kind gives a bare E_FAIL; the planted record must
    // survive.
    InstallSentinelRecord();
    HRESULT status = S_OK;
    EXPECT_EQ(BytesOf(FieldOf(picture, fieldId), &status), Bytes{});
    EXPECT_EQ(status, E_FAIL);
    EXPECT_EQ(TakeErrorRecord().description, u"sentinel");
  }
}
