#pragma once
#include <string>
#include <vector>

// `vellum call FILE EXPR...` or `vellum call FILE... -- EXPR...`: links one tag object to
// each file in turn and evaluates each expression in order (see call_expression.h),
// reaching members only by name through IDispatch; prints the last value, or with --json
// one document per file. Failures are reported on stderr with a non-zero exit.
int CallCommand(const std::vector<std::string>& arguments);
