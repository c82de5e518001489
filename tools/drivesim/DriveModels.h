// Register tables of drive models, loaded from code by name. A model fills a
// drive's register map and may install read and write hooks.
#pragma once

#include "RegisterMap.h"

#include <functional>
#include <string>
#include <vector>

namespace drivesim {

using ModelLoader = std::function<void(RegisterMap &)>;

// Adds or replaces a model; later code registers the demo models here.
void RegisterDriveModel(const std::string &name, ModelLoader loader);
// Loads a model into a map; false when no model has that name.
bool LoadDriveModel(const std::string &name, RegisterMap &map);
std::vector<std::string> DriveModelNames();

} // namespace drivesim
