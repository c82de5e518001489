// The demo tables of dist/Database, loaded through the real loader.
#pragma once

namespace mtest {

// Loads the demo tables; the loader's result (0 when all loaded).
int LoadDemoTables();

} // namespace mtest
