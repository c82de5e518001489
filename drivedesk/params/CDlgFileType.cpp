/*
 * Offers two buttons, each of which stores its number in m_nChoice and closes the dialog, so the
 * choice outlives the modal run.
 */
#include "CDlgFileType.h"

#include "DialogControls.h"
#include "LanguageText.h"

#include <QHBoxLayout>
#include <QPushButton>

CDlgFileType::CDlgFileType(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("文件类型选择"));
    auto *file = new QPushButton(QStringLiteral("生成参数文件"), this);
    SetDlgCtrlID(file, IDC_PARAMETER_FILE);
    file->setDefault(true);
    auto *report = new QPushButton(QStringLiteral("生成报表"), this);
    SetDlgCtrlID(report, IDC_REPORT);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(file);
    layout->addWidget(report);
    setMinimumSize(364, 64);
    connect(file, &QPushButton::clicked, this, &CDlgFileType::OnParameterFile);
    connect(report, &QPushButton::clicked, this, &CDlgFileType::OnReport);
}

int CDlgFileType::DoModal()
{
    OnInitDialog();
    // Neither button accepts, so a choice comes back as IDCANCEL too, just like Escape. The choice
    // starts at 0 with the object and is not cleared here, so 0 stands for no choice on the
    // object's first run.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDlgFileType::OnInitDialog()
{
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
}

// Either button closes the dialog as its cancel would; the caller goes by
// the choice, never by the result.
void CDlgFileType::OnParameterFile()
{
    m_nChoice = 1;
    reject();
}

void CDlgFileType::OnReport()
{
    m_nChoice = 2;
    reject();
}
