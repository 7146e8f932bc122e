// The MIME type of an image file, from its first bytes (PNG, JPEG, GIF, BMP, WebP).
#pragma once
#include <string>

// The MIME type, or empty with `error` saying why (unreadable, not an image it knows).
std::string ImageMimeType(const std::string& path, std::string& error);
