// The component runtime and OLE Automation subset of the platform layer.
#pragma once
#include "windows.h"
#include "objbase.h"
#include "oleauto.h"
