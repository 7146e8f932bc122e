/*
 * Splits a document failure into a returned refusal or a MemberFailure, so callers must run inside
 * GuardedMember.
 */
#include "frame/document_failure_answer.h"

#include "common/member_failure.h"

HRESULT AnswerDocumentFailure(const ErrorReportSettings& settings, const DocumentFailure& failure) {
  if (failure.cause == DocumentFailure::Cause::Refused) return ReportRefusal(settings, failure.reason);
  throw MemberFailure(failure.reason);
}
