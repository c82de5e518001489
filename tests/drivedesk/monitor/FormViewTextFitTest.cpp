// The form views of the main frame in English over a project of a KQ6600
// and a KQ900, with the KQ6600's alarm state and both link kinds shown: no
// label, button or combo box shows its text cut off.
#include "RunPanelFixture.h"

#include "CFormViewHistoryAlarm.h"
#include "CFormViewHistoryStatus.h"
#include "CFormviewAlarm.h"
#include "CFormviewAlarmHandle.h"
#include "CFormviewStatus.h"
#include "CFormviewUnit.h"
#include "TextFit.h"

#include <QResizeEvent>

namespace {

using namespace runpanel;

class FormViewTextFitTest : public RunPanelFixture {
protected:
    FormViewTextFitTest() : RunPanelFixture("127.0.0.132", 6820) {}
    void ExpectWhole(QWidget *view, const char *name)
    {
        ASSERT_NE(view, nullptr) << name;
        if (view->width() < 600 || view->height() < 300)
            view->resize(std::max(view->width(), 900), std::max(view->height(), 400));
        // A view on a tab not shown is laid out as it would be when shown.
        QResizeEvent resized(view->size(), view->size());
        QApplication::sendEvent(view, &resized);
        QApplication::processEvents();
        const QStringList cut = textfit::CutTexts(view);
        EXPECT_TRUE(cut.isEmpty()) << name << ": " << cut.join(QStringLiteral("; ")).toStdString();
    }
};

TEST_F(FormViewTextFitTest, EveryFormViewShowsItsWholeTexts)
{
    const uint16_t words[4] = {1, 0, 0, 0};
    drivesim::SetDemoAlarmHandle(line.FindDrive(1)->Registers(), words);
    ASSERT_TRUE(WaitUntil([&] { return press->m_AlarmHandleWords[0] == 1; }));
    Tick({mill});
    ExpectWhole(panel, "run control, Ethernet drive");
    Tick({press});
    ASSERT_EQ(GetWindowText(GetDlgItem(panel, 1218)), Lang("IDS_CFormviewAlarmHandle_str8"));
    ExpectWhole(panel, "run control, KQ6600");
    ExpectWhole(g_pFormViewHistoryAlarm, "fault history");
    ExpectWhole(g_pFormViewHistoryStatus, "state history");
    ExpectWhole(g_pFormviewAlarmHandle, "alarm-handling history");
    ExpectWhole(g_pFormviewAlarm, "live alarms");
    ExpectWhole(g_pFormviewStatus, "status of all drives");
    ExpectWhole(g_pFormviewUnit, "power units");
}

} // namespace
