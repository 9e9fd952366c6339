/*
 * Defines the module-wide pointers, all null until initialisation.
 */
#include "shell/globals.h"

k5_HOST* api = nullptr;
k5_HANDLE hInstance = nullptr;
k5_HANDLE k5_language = nullptr;
