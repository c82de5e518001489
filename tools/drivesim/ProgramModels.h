// The drive models the drivesim program plays: "generic" (every register
// reads 0 until written) and the demo models of a Database folder, so that
// "--model KQ6600" answers like a KQ6600 of dist/Database.
#pragma once

#include <string>
#include <vector>

namespace drivesim {

// The Database folder beside the running program (the build copies dist/
// there), else the one of the source tree's dist/.
std::string DefaultDatabaseFolder();

// Registers every demo model of the folder under its name; the names
// registered (none when the folder holds no readable model list).
std::vector<std::string> RegisterProgramModels(const std::string &databaseFolder);

// What to tell the user of a model name that is not registered: the models
// there are and the folder they were read from.
std::string UnknownModelText(const std::string &model, const std::string &databaseFolder);

} // namespace drivesim
