// Test hook for the library's file writes: every byte it writes to a file
// goes through the hook, so a test can cut a write short at a chosen byte
// (a full disk, an I/O error) and check what the files hold afterwards.
#pragma once

#include <sys/types.h>

#include "projstore/ProjStoreApi.h"

// Called like pwrite: returns the bytes written (fewer than asked for is a
// write cut short) or -1 with errno set.
using PFunWrite = ssize_t (*)(int fd, const void *buffer, size_t length, off_t position);

// Null restores pwrite.
PROJSTORE_API void SetWriteHook(PFunWrite hook);
