// Export marker of the library's public classes and data.
#pragma once

#if defined(PROJSTORE_BUILD)
#define PROJSTORE_API __attribute__((visibility("default")))
#else
#define PROJSTORE_API
#endif
