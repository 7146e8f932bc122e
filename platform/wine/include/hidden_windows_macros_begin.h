// The tag library's headers take a definition of WIN32 for its own Windows build (other
// types, other exports). Debian's library is the POSIX build, so the Windows macros a
// Winelib compiler defines are hidden while its headers are read; ..._end.h shows them again.
#pragma push_macro("WIN32")
#pragma push_macro("_WIN32")
#pragma push_macro("__WIN32__")
#pragma push_macro("__WIN32")
#pragma push_macro("WIN64")
#pragma push_macro("_WIN64")
#pragma push_macro("__WIN64__")
#pragma push_macro("__WIN64")
#undef WIN32
#undef _WIN32
#undef __WIN32__
#undef __WIN32
#undef WIN64
#undef _WIN64
#undef __WIN64__
#undef __WIN64
