// The demo tables of dist/Database through the real loader, with a splash
// that closes when the loader says so.
#include "CConfigLoadUi.h"
#include "CLoadSplash.h"
#include "CReadExcelConfigure.h"

#include <condition_variable>
#include <mutex>

namespace mtest {

namespace {

class CClosingSplash : public CLoadSplash {
public:
    void RunModal() override
    {
        std::unique_lock lk(m_Lock);
        m_Closed.wait_for(lk, std::chrono::seconds(60), [this] { return m_bClosed; });
    }
    void RequestClose() override
    {
        std::lock_guard lk(m_Lock);
        m_bClosed = true;
        m_Closed.notify_all();
    }

protected:
    void SetProgressPos(int) override {}

private:
    std::mutex m_Lock;
    std::condition_variable m_Closed;
    bool m_bClosed = false;
};

class CQuietUi : public CConfigLoadUi {
public:
    void ShowModelListError(const QString &) override {}
    CLoadSplash *CreateSplash() override { return new CClosingSplash; }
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
