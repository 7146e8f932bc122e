#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "frame/vellum_frame.h"
#include "objects/field_support.h"
#include "objects/object_support.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/utf16.h"

namespace {
// Where the failing calls below write; the child is told by the environment.
constexpr char kTargetVariable[] = "QUENBROOK_TEST_TRACE_TARGET";

// A frame object whose construction throws, as exhausted memory would.
class UnconstructibleFrame : public CVellumFrame {
 public:
  UnconstructibleFrame() { throw std::runtime_error("the frame refused to be made"); }
};

// Runs the failing calls in a child process (this program, filtered to the tests below), the
// trace variable as given (null: unset), and answers what the child wrote to stderr.
std::string TraceOfChild(const char* trace) {
  TempDir dir;
  setenv(kTargetVariable, dir.File("missing/out.bin").c_str(), 1);
  std::string err = TraceOfChildTests(
      "FailureTrace.FailingMembersAnswerTheirFailureReports:FailureTrace.FailingCreatorsAnswerOutOfMemory", trace);
  unsetenv(kTargetVariable);
  return err;
}
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
}  // namespace

// The calls whose failures the trace shows (run alone, it checks only their answers).
TEST(FailureTrace, FailingMembersAnswerTheirFailureReports) {
  CComPtr<IVellumFrame> frame;
  ASSERT_EQ(CVellumFrame::_CreatorClass::CreateInstance(nullptr, IID_IVellumFrame, reinterpret_cast<void**>(&frame)),
            S_OK);
  eID3FrameTypes id = ID3_TITLE;
  EXPECT_EQ(frame->get_ID(&id), E_UNEXPECTED);
  CComPtr<IVellumTag> tag = NewTag();
  CComPtr<IVellumField> data = FieldOf(AddFrame(tag, ID3_PICTURE), ID3_FIELD_DATA);
  VARIANT bytes = ByteArrayVariant({1, 2, 3});
  EXPECT_EQ(data->put_Binary(bytes), S_OK);
  VariantClear(&bytes);
  const char* target = std::getenv(kTargetVariable);
  const std::string path = target ? target : "/nonexistent-folder/out.bin";
  EXPECT_EQ(data->CopyDataToFile(CComBSTR(Utf16FromUtf8(path).c_str())), HRESULT_FROM_WIN32(ERROR_WRITE_FAULT));
}

// The creators' catch-all: what the construction throws becomes E_OUTOFMEMORY.
TEST(FailureTrace, FailingCreatorsAnswerOutOfMemory) {
  CComObject<UnconstructibleFrame>* plain = nullptr;
  EXPECT_EQ(CComObject<UnconstructibleFrame>::CreateInstance(&plain), E_OUTOFMEMORY);
  EXPECT_EQ(plain, nullptr);
  IVellumFrame* made = nullptr;
  EXPECT_EQ(CComCreator<CComObject<UnconstructibleFrame>>::CreateInstance(nullptr, IID_IVellumFrame,
                                                                          reinterpret_cast<void**>(&made)),
            E_OUTOFMEMORY);
  EXPECT_EQ(made, nullptr);
}

TEST(FailureTrace, TraceOnPrintsTheMemberTheStatusAndTheReasonOfEachFailure) {
  const std::string err = TraceOfChild("1");
  EXPECT_TRUE(Has(err,
                  "quenbrook: IVellumFrame::get_ID failed: 0x8000FFFF E_UNEXPECTED: "
                  "a frame object without a live library frame\n"))
      << err;
  EXPECT_TRUE(Has(err, "/missing/out.bin failed: file changed: No such file or directory\n")) << err;
}

TEST(FailureTrace, TraceOnPrintsEachCreatorFailureWithWhatTheConstructionThrew) {
  const std::string err = TraceOfChild("1");
  for (const char* creator : {"CComObject::CreateInstance", "CComCreator::CreateInstance"})
    EXPECT_TRUE(Has(err, std::string("quenbrook: ") + creator +
                             " failed: 0x8007000E E_OUTOFMEMORY: the frame refused to be made\n"))
        << creator << "\n"
        << err;
}

TEST(FailureTrace, WithoutTheVariableNothingIsPrinted) {
  for (const char* value : {static_cast<const char*>(nullptr), "0", ""}) {
    SCOPED_TRACE(value ? value : "unset");
    EXPECT_FALSE(Has(TraceOfChild(value), "quenbrook:"));
  }
}
