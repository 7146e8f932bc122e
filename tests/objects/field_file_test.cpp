/*
 * Checks how a field's data moves to and from files through CopyDataToFile and CopyDataFromFile,
 * and what they answer when it cannot. The tests build a picture frame in a new tag, call a copy
 * with a path in a temporary directory, then compare the status, the error record and what is left
 * on disk or in the field. A failed write must leave the target and its folder as they were, and a
 * file that cannot be used must leave the field's value alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "io/fault_injection.h"
#include "objects/field_support.h"
#include "objects/object_support.h"
#include "support/file_bytes.h"
#include "support/small_mount.h"
#include "support/temp_dir.h"

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

namespace {
CComBSTR WideName(const std::string& utf8) { return CComBSTR(Utf16FromUtf8(utf8).c_str()); }

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// Sorted, because a directory iterator gives no fixed order. Comparing the whole listing also
// catches a stray file left beside the target, not just a missing one.
std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A data file that cannot be written answers the status of every failed file write, with
// the field's record saying why.
const HRESULT kDataFileWriteFailure = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
void ExpectDataFileRecord(const std::u16string& reason) {
  ErrorRecord record = TakeErrorRecord();
  EXPECT_TRUE(record.present);
  EXPECT_EQ(record.description, u"The data file could not be written: " + reason);
  EXPECT_TRUE(IsEqualGUID(record.iid, IID_IVellumField));
}

// The members are built in the order they are declared, each from the one before, so tag, frame
// and data must keep this order.
struct PictureFixture {
  CComPtr<IVellumTag> tag = NewTag();
  CComPtr<IVellumFrame> frame = AddFrame(tag, ID3_PICTURE);
  CComPtr<IVellumField> data = FieldOf(frame, ID3_FIELD_DATA);
  void Put(const Bytes& bytes) {
    // The VARIANT owns its byte array, so it is cleared here once the field has been given the
    // value.
    VARIANT value = ByteArrayVariant(bytes);
    EXPECT_EQ(data->put_Binary(value), S_OK);
    VariantClear(&value);
  }
};

}  // namespace

TEST(FieldFiles, DataGoesToTheNamedFileAndComesBack) {
  TempDir dir;
  PictureFixture picture;
  Bytes bytes(70000);
  // The pattern wraps at 256: byte 37 is 259, stored as 3. Since 7 is odd, it repeats only after
  // 256 bytes, so a block lost or shifted by any other distance shows up in the comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  picture.Put(bytes);
  std::string target = dir.File("données.bin");
  WriteBytes(target, {9, 9});  // an existing file is replaced whole
  ASSERT_EQ(picture.data->CopyDataToFile(WideName(target)), S_OK);
  EXPECT_EQ(ReadBytes(target), bytes);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"données.bin"});

  PictureFixture other;
  ASSERT_EQ(other.data->CopyDataFromFile(WideName(target)), S_OK);
  EXPECT_EQ(BytesOf(other.data), bytes);
}

TEST(FieldFiles, NothingToWriteWritesNoFile) {
  TempDir dir;
  PictureFixture picture;
  CComPtr<IVellumField> description = FieldOf(picture.frame, ID3_FIELD_DESCRIPTION);
  description->put_Text(1, CComBSTR(OLESTR("text")));
  // One field has no data and the other holds text, not binary data. Both answer S_OK without
  // creating a file, and even a null name is accepted because there is nothing to write.
  for (IVellumField* field : {picture.data.p, description.p}) {
    EXPECT_EQ(field->CopyDataToFile(WideName(dir.File("out.bin"))), S_OK);
    EXPECT_EQ(field->CopyDataToFile(nullptr), S_OK);
  }
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

TEST(FieldFiles, AFailedWriteLeavesTheTargetAsItWas) {
  TempDir dir;
  PictureFixture picture;
  // The field must hold data here, since an empty one answers S_OK whatever the target is.
  picture.Put(Bytes(200000, 0x5A));
  fs::create_directory(dir.File("folder"));
  WriteBytes(dir.File("folder/inside"), {1});
  WriteBytes(dir.File("plain"), {2});
  WriteBytes(dir.File("kept.bin"), {3, 3, 3});
  struct Case {
    const char* name;
    std::string target;
    bool tooLarge;           // a write of the file fails at the seam with EFBIG
    const char16_t* reason;  // what the record says after "The data file could not be written: "
  } cases[] = {
      {"missing directory", dir.File("missing/out.bin"), false, u"its folder does not exist"},
      {"directory component is a file", dir.File("plain/out.bin"), false, u"a part of its path is not a folder"},
      {"target is a directory", dir.File("folder"), false, u"it is a folder"},
      {"the file size limit is met", dir.File("kept.bin"), true, u"it would exceed the file size limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.tooLarge) InjectFault(FaultPoint::Write, 1, EFBIG);
    const HRESULT hr = picture.data->CopyDataToFile(WideName(c.target));
    // Cleared before the checks, so that a fault set for one case cannot reach the next call.
    ClearFaults();
    EXPECT_EQ(hr, kDataFileWriteFailure);
    ExpectDataFileRecord(c.reason);
  }
  // With data to write, a null name is a failure, unlike for an empty field. It leaves the general
  // field record and not one that speaks of the data file.
  EXPECT_EQ(picture.data->CopyDataToFile(nullptr), E_UNEXPECTED);
  ExpectFieldRecord();
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"folder", "kept.bin", "plain"}));
  EXPECT_EQ(Entries(dir.File("folder")), std::vector<std::string>{"inside"});
  EXPECT_EQ(ReadBytes(dir.File("kept.bin")), (Bytes{3, 3, 3}));
}

TEST(FieldFiles, AReadOnlyDirectoryIsNotWritten) {
  TempDir dir;
  PictureFixture picture;
  picture.Put({1, 2, 3});
  // Permissions do not bind a privileged user; a read-only file system does.
  std::string folder = dir.File("folder");
  std::optional<SmallMount> disk;
  if (geteuid() == 0) {
    disk.emplace(folder, "64k");
    if (!disk->Mounted()) GTEST_SKIP() << "no read-only directory can be made";
  } else {
    fs::create_directory(folder);
  }
  std::string target = folder + "/kept.bin";
  // The old content has to be in place before the folder becomes read-only, as the test itself
  // could not write it afterwards.
  WriteBytes(target, {3, 3, 3});
  if (disk ? !disk->RemountReadOnly() : chmod(folder.c_str(), 0555) != 0) GTEST_SKIP() << "cannot make it read-only";
  EXPECT_EQ(picture.data->CopyDataToFile(WideName(target)), kDataFileWriteFailure);
  ExpectDataFileRecord(u"it or its folder is read-only");
  EXPECT_EQ(ReadBytes(target), (Bytes{3, 3, 3}));
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"kept.bin"});
  // Deleting an entry needs write permission on its folder, so the mode is restored for the
  // clean-up of the temporary directory.
  if (!disk) chmod(folder.c_str(), 0755);
}

TEST(FieldFiles, FilesThatCannotBeReadChangeNothing) {
  TempDir dir;
  PictureFixture picture;
  picture.Put({1, 2, 3});
  // An empty file counts as nothing to read: it does not empty the field, which keeps its three
  // bytes.
  WriteBytes(dir.File("empty"), {});
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);  // must not block
  fs::create_directory(dir.File("folder"));
  for (std::string name : {"missing", "empty", "fifo", "folder", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(picture.data->CopyDataFromFile(WideName(dir.File(name))), S_OK);
    EXPECT_EQ(BytesOf(picture.data), (Bytes{1, 2, 3}));
  }
  EXPECT_EQ(picture.data->CopyDataFromFile(nullptr), S_OK);
  EXPECT_EQ(BytesOf(picture.data), (Bytes{1, 2, 3}));
}

TEST(FieldFiles, OnlyBinaryFieldsTakeAFile) {
  TempDir dir;
  WriteBytes(dir.File("in.bin"), {'a', 'b'});
  PictureFixture picture;
  CComPtr<IVellumField> description = FieldOf(picture.frame, ID3_FIELD_DESCRIPTION);
  CComPtr<IVellumField> type = FieldOf(picture.frame, ID3_FIELD_PICTURETYPE);
  description->put_Text(1, CComBSTR(OLESTR("kept")));
  type->put_Long(3);
  // The status is S_OK although the file is ignored, so only the values read back below show that
  // the text and the integer were kept.
  EXPECT_EQ(description->CopyDataFromFile(WideName(dir.File("in.bin"))), S_OK);
  EXPECT_EQ(type->CopyDataFromFile(WideName(dir.File("in.bin"))), S_OK);
  EXPECT_EQ(TextOf(description), u"kept");
  EXPECT_EQ(LongOf(type), 3);
}

TEST(FieldFiles, OversizedFilesAnswerTheFailureReport) {
  TempDir dir;
  std::string big = dir.File("big.bin");
  WriteBytes(big, {});
  // The length is 268,435,457 bytes, one more than 256 MiB. Unlike a missing or empty file, which
  // is passed over with S_OK, this one is reported as a failure, and the field still keeps its old
  // byte.
  ASSERT_EQ(truncate(big.c_str(), 256 * 1024 * 1024 + 1), 0);  // sparse: nothing is read
  PictureFixture picture;
  picture.Put({1});
  EXPECT_EQ(picture.data->CopyDataFromFile(WideName(big)), E_UNEXPECTED);
  ExpectFieldRecord();
  EXPECT_EQ(BytesOf(picture.data), Bytes{1});
}
