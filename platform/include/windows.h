// The Win32 subset of the platform layer.
#pragma once
#include "windef.h"
#include "winerror.h"
#include "guiddef.h"
#include "winbase.h"
#include "winnls.h"
#include "winreg.h"
