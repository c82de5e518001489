/*
 * Works out which Database folder the program uses, has the demo models registered from it in
 * builds that define DRIVESIM_DEMO_MODELS, and words the message for an unknown model name.
 */
#include "ProgramModels.h"

#include "DriveModels.h"
#ifdef DRIVESIM_DEMO_MODELS
#include "DemoModels.h"
#endif

#include <filesystem>
#include <system_error>

namespace drivesim {

namespace fs = std::filesystem;

std::string DefaultDatabaseFolder()
{
    std::error_code ec;
    // The link names the running executable, so the search does not depend on the working
    // directory.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = program.parent_path() / "Database";
        // A Database folder without its model list is passed over; with ec given, a missing file
        // yields false instead of an exception.
        if (fs::is_regular_file(beside / "MACHINE_LIST.db", ec))
            return beside.string();
    }
#ifdef DRIVESIM_SOURCE_DATABASE
    return DRIVESIM_SOURCE_DATABASE;
#else
    return "Database";
#endif
}

std::vector<std::string> RegisterProgramModels(const std::string &databaseFolder)
{
#ifdef DRIVESIM_DEMO_MODELS
    // The demo tables exist in English only; the code begins their file names.
    return RegisterDemoModels(databaseFolder, "EN");
#else
    (void)databaseFolder;
    return {};
#endif
}

std::string UnknownModelText(const std::string &model, const std::string &databaseFolder)
{
    std::string names;
    for (const std::string &name : DriveModelNames())
        names += (names.empty() ? "" : ", ") + name;
    return "drivesim: no model " + model + " (models: " + names + "; demo models are read from " +
           databaseFolder + ", --database DIR names another folder)";
}

} // namespace drivesim
