// The demo tables of dist/Database through the real loader, with a splash
// that closes when the loader says so.
#include "MachineTestTables.h"

#include "CConfigLoadUi.h"
#include "CLoadSplash.h"
#include "CReadExcelConfigure.h"

namespace mtest {

namespace {

class CQuietUi : public CConfigLoadUi {
public:
    void ShowModelListError(const QString &) override {}
    CLoadSplash *CreateSplash() override { return new CWaitOnlySplash(std::chrono::seconds(60)); }
    bool AskContinue(const std::vector<tagLoadResult> &) override { return true; }
};

} // namespace

int LoadDemoTables()
{
    g_pReadExcelConfigure = new CReadExcelConfigure;
    static CQuietUi ui;
    return LoadConfigTables(QStringLiteral(DD_SOURCE_DIR "/dist/"), QStringLiteral("EN"), ui);
}

} // namespace mtest
