// The tag library's <id3/tag.h>, read as its POSIX build (see hidden_windows_macros_begin.h).
#include "../hidden_windows_macros_begin.h"
#include_next <id3/tag.h>
#include "../hidden_windows_macros_end.h"
