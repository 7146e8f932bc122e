// How a member of the objects answers a failure of the document's rules
// (id3/document_result.h): a value refused is E_INVALIDARG with the class's record saying
// why (ReportRefusal, common/error_report.h); any other failure raises MemberFailure for
// the catch-all's failure report.
#pragma once
#include <ole2.h>

#include "common/error_report.h"
#include "id3/document_result.h"

HRESULT AnswerDocumentFailure(const ErrorReportSettings& settings, const DocumentFailure& failure);
