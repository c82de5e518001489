/*
 * Keeps one table from model name to loader for the whole process, guarded by a mutex; loading a
 * model runs its loader on the caller's map.
 */
#include "DriveModels.h"

#include <map>
#include <mutex>

namespace drivesim {

namespace {

std::mutex &ModelsLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::string, ModelLoader> &Models()
{
    // "generic": no table, every register reads 0 until written.
    static std::map<std::string, ModelLoader> models {{"generic", [](RegisterMap &) {}}};
    return models;
}

} // namespace

void RegisterDriveModel(const std::string &name, ModelLoader loader)
{
    std::lock_guard<std::mutex> lock(ModelsLock());
    Models()[name] = std::move(loader);
}

bool LoadDriveModel(const std::string &name, RegisterMap &map)
{
    // The loader is copied and then run without the lock, so it may call back into this table
    // without a deadlock, and a slow one blocks nobody else.
    ModelLoader loader;
    {
        std::lock_guard<std::mutex> lock(ModelsLock());
        auto it = Models().find(name);
        if (it == Models().end())
            return false;
        loader = it->second;
    }
    loader(map);
    return true;
}

std::vector<std::string> DriveModelNames()
{
    std::lock_guard<std::mutex> lock(ModelsLock());
    std::vector<std::string> names;
    for (const auto &m : Models())
        names.push_back(m.first);
    return names;
}

} // namespace drivesim
