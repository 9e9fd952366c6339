// Module globals, set by MSG_INIT and only read afterwards.
#pragma once

#include "shell/k5_host.h"

extern k5_HOST* api;
extern k5_HANDLE hInstance;
extern k5_HANDLE k5_language;

// Texts the module holds.
inline constexpr const char kInterfaceName[] = "polygon_tesselator";
inline constexpr const char kExtensionTypeName[] = "k5_extension";
inline constexpr const wchar_t kDescription[] = L"Polygon tesselation extension";
inline constexpr const wchar_t kVersionString[] = L"9.0.0";
inline constexpr intptr_t kVersionNumber = 145;

static_assert(sizeof(wchar_t) == 4, "wide texts are 32-bit code units");
