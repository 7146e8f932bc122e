#pragma once
#include <string>
#include <vector>

// `vellum call FILE EXPR...`: links one tag object to FILE and evaluates each expression in
// order (see call_expression.h), reaching members only by name through IDispatch; prints
// the last value. Failures are reported on stderr with a non-zero exit.
int CallCommand(const std::string& path, const std::vector<std::string>& expressions);
