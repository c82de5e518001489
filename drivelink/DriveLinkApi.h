// Export marker of the library's public classes, functions and data; everything
// else in the library stays hidden.
#pragma once

#if defined(DRIVELINK_BUILD)
#define DRIVELINK_API __attribute__((visibility("default")))
#else
#define DRIVELINK_API
#endif

// Members of an exported class that are the library's own helpers, not part
// of the class's interface.
#define DRIVELINK_LOCAL __attribute__((visibility("hidden")))
