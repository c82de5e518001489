/*
 * Shows the failure text in the current language as an error box.
 */
#include "SettingWriteFailure.h"

#include "LanguageText.h"
#include "MessageBox.h"

void ReportSettingWriteFailure(QWidget *parent)
{
    AfxMessageBox(GetLangText(QStringLiteral("IDS_Settings_str1")), MB_OK | MB_ICONERROR, parent);
}
