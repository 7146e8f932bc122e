// The plain results of the document's operations: a value, or why the operation did not do
// what it was asked. What the tag library or exhausted memory raise passes on as raised.
#pragma once
#include <optional>
#include <utility>
#include <variant>

struct DocumentFailure {
  enum class Cause {
    // The value given cannot be held where it was to go (an address beyond ISO-8859-1, a
    // number that is not finite): nothing changed.
    Refused,
    // The tag library did not take the change, a frame lacks a field it is made with, or a
    // text cannot be converted.
    Failed,
  };
  Cause cause;
  // For diagnostics: what went wrong, as static text.
  const char* reason;

  static constexpr DocumentFailure Refusal(const char* reason) { return {Cause::Refused, reason}; }
  static constexpr DocumentFailure Failure(const char* reason) { return {Cause::Failed, reason}; }
};

// An operation without a value: nothing, or why it failed.
using ChangeFailure = std::optional<DocumentFailure>;

// A value, or the failure in its place.
template <class Value>
class DocumentResult {
 public:
  DocumentResult(Value value) : m_result(std::in_place_index<0>, std::move(value)) {}
  DocumentResult(DocumentFailure failure) : m_result(std::in_place_index<1>, failure) {}

  bool Succeeded() const noexcept { return m_result.index() == 0; }
  const Value& Get() const { return std::get<0>(m_result); }
  Value& Get() { return std::get<0>(m_result); }
  const DocumentFailure& Failure() const { return std::get<1>(m_result); }

 private:
  std::variant<Value, DocumentFailure> m_result;
};
