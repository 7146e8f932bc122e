#pragma once
#include <string>
#include <vector>

// `vellum set FILE... KEY=VALUE...` (or FILE... -- KEY=VALUE...): sets the properties in the
// order given on each file, then saves its ID3v2 tag once (the tag's saves are deferred, so
// the puts change it in memory only). Every key is checked before the first file: an
// unknown key, a bad number or genre changes nothing. A put that fails leaves that file as
// it was.
int SetCommand(const std::vector<std::string>& arguments);
