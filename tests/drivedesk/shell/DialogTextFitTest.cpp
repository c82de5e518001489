// Every dialog of the program opened in English, offscreen: no label, button
// or combo box shows its text cut off.
#include "CAboutDlg.h"
#include "CDlgAddSingal.h"
#include "CDlgColorSet.h"
#include "CDlgFileType.h"
#include "CDlgFindCode.h"
#include "CDlgLoadPass.h"
#include "CDlgLoadResult.h"
#include "CDlgLoading.h"
#include "CDlgPass.h"
#include "CDlgProgress.h"
#include "CDlgSet.h"
#include "CDlgSetHex.h"
#include "CDlgTimeAxis.h"
#include "CDlgTypeError.h"
#include "CFindMachineDlg.h"
#include "CNewMachineDlg.h"
#include "CNewProjectDlg.h"
#include "CSelectDelDlg.h"
#include "LanguageText.h"
#include "ShellAppSupport.h"
#include "TextFit.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Opens the listed dialogs one after another and asks the text-fit helper which of their texts are
// cut off. The fixture chooses the language before the test body runs, because the dialogs pick up
// their texts as they are built. Each dialog is shown, measured and destroyed before the next one
// is made, so they do not influence each other.
class DialogTextFitTest : public ::testing::Test {
protected:
    void SetUp() override { app.ChooseLanguage(); }
    CShellApp app;
};

TEST_F(DialogTextFitTest, EveryDialogShowsItsWholeTexts)
{
    const struct {
        const char *name;
        // A factory rather than a ready dialog: the widget is built when its turn comes and is
        // owned by the loop. A new dialog needs just one more row here.
        std::function<std::unique_ptr<QWidget>()> make;
    } dialogs[] = {
        {"about", [] { return std::make_unique<CAboutDlg>(); }},
        {"new project", [] { return std::make_unique<CNewProjectDlg>(); }},
        {"add drive", [] { return std::make_unique<CNewMachineDlg>(); }},
        {"found drives", [] { return std::make_unique<CFindMachineDlg>(); }},
        {"delete drives", [] { return std::make_unique<CSelectDelDlg>(); }},
        {"settings", [] { return std::make_unique<CDlgSet>(); }},
        {"access code", [] { return std::make_unique<CDlgPass>(); }},
        {"login", [] { return std::make_unique<CDlgLoading>(); }},
        {"login password", [] { return std::make_unique<CDlgLoadPass>(); }},
        {"load result", [] { return std::make_unique<CDlgLoadResult>(); }},
        {"type error", [] { return std::make_unique<CDlgTypeError>(); }},
        {"file type", [] { return std::make_unique<CDlgFileType>(); }},
        {"find code", [] { return std::make_unique<CDlgFindCode>(); }},
        {"progress", [] { return std::make_unique<CDlgProgress>(); }},
        {"value entry", [] { return std::make_unique<CDlgSetHex>(); }},
        {"time axis", [] { return std::make_unique<CDlgTimeAxis>(); }},
        {"colours", [] { return std::make_unique<CDlgColorSet>(); }},
        {"add signal", [] { return std::make_unique<CDlgAddSingal>(); }},
    };
    for (const auto &d : dialogs) {
        std::unique_ptr<QWidget> dlg = d.make();
        dlg->show();
        // Pending layout and show events have to run first; before them the controls may not have
        // their final sizes, and the measurement would mean nothing.
        QApplication::processEvents();
        const QStringList cut = textfit::CutTexts(dlg.get());
        // An expectation, not an assertion, so one dialog with cut texts does not hide the results
        // of those after it.
        EXPECT_TRUE(cut.isEmpty()) << d.name << ": " << cut.join(QStringLiteral("; ")).toStdString();
        dlg->hide();
    }
}

} // namespace
