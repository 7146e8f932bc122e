#pragma once
#include <string>
#include <vector>

#include "Quenbrook_h.h"

// `vellum set FILE... KEY=VALUE...` (or FILE... -- KEY=VALUE...): sets the properties in the
// order given on each file, then saves its ID3v2 tag once (the tag's saves are deferred, so
// the puts change it in memory only). Every key is checked before the first file: an
// unknown key, a bad number or genre changes nothing. A put that fails leaves that file as
// it was.
int SetCommand(const std::vector<std::string>& arguments);

// The KEY=VALUE arguments checked and put into a linked tag as set puts them (in memory,
// with its saves deferred), each change printed with `dryRun`; empty, or why not.
std::string SetKeys(IVellumTag* tag, const std::vector<std::string>& keys, bool dryRun);
