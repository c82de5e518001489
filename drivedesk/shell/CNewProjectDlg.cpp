/*
 * Collects a new project's name and parent folder and lets the dialog end with IDOK once both have
 * passed OnOK's checks. OnOK copies the fields into the members first, and the path and snapshot
 * methods build on those members, so they are meaningful after OnOK and not before. A refused
 * check shows a message and leaves the dialog open for correction. The parent folder is made on
 * disk during the checks, while the project file is left to the caller.
 */
#include "CNewProjectDlg.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "MessageBox.h"
#include "Settings.h"
#include "TextFormat.h"
#include "projstore/CProjectFile.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace {

constexpr int kDefaultNameMax = 255;

// The longest name the folder's file system takes, asked of the folder or,
// while it does not exist yet, of its nearest parent that does.
int NameMaxBytes(const QString &folder)
{
    std::filesystem::path path = folder.toStdString();
    std::error_code ec;
    // The root is its own parent, which ends the climb there; a relative path such as "a/b" with
    // no existing part shrinks to empty instead and gets the default.
    while (!path.empty() && !std::filesystem::exists(path, ec) && path != path.parent_path())
        path = path.parent_path();
    // pathconf returns -1 both on failure and when there is no fixed limit; either way the default
    // applies.
    const long limit = path.empty() ? -1 : ::pathconf(path.c_str(), _PC_NAME_MAX);
    return limit > 0 ? int(limit) : kDefaultNameMax;
}

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes the folder with its parents when it is absent; the message that
// says why it cannot hold a project, empty when it can.
QString PrepareProjectFolder(const QString &folder)
{
    // The order matters: creation comes first, so the directory and access tests judge a folder
    // that exists. An existing plain file skips creation and is refused as not a directory.
    const std::filesystem::path path = folder.toStdString();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        std::filesystem::create_directories(path, ec);
        if (ec)
            return FormatText(GetLangText(QStringLiteral("IDS_CNewProjectDlg_str8")), folder,
                              QString::fromLocal8Bit(ec.message()));
    }
    if (!std::filesystem::is_directory(path, ec))
        return FormatText(GetLangText(QStringLiteral("IDS_CNewProjectDlg_str9")), folder, SystemText(ENOTDIR));
    // Adding an entry to a directory needs search permission as well as write permission, hence
    // both bits.
    if (::access(path.c_str(), W_OK | X_OK) != 0)
        return FormatText(GetLangText(QStringLiteral("IDS_CNewProjectDlg_str9")), folder, SystemText(errno));
    return QString();
}

} // namespace

bool IsValidFileName(QString text)
{
    static const QString kRefused = QStringLiteral(",\\/:*?\"<>|");
    for (QChar c : text) {
        if (kRefused.contains(c) || c.category() == QChar::Other_Control)
            return false;
    }
    // Catches the empty text and one of spaces alone, which the loop lets through.
    if (TrimBlanks(text).isEmpty())
        return false;
    // The store judges the text untrimmed, so callers trim beforehand if outer blanks should not
    // count.
    return CProjectFile::IsValidName(text.toStdString());
}

QString TrimBlanks(const QString &text)
{
    // For "  a b " begin stops at 2 and end at 5, giving "a b". With spaces alone begin meets end
    // and the result is empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

CNewProjectDlg::CNewProjectDlg(QWidget *parent) : QDialog(parent)
{
    auto *nameLabel = new QLabel(this);
    SetDlgCtrlID(nameLabel, 1208);
    auto *folderLabel = new QLabel(this);
    SetDlgCtrlID(folderLabel, 1209);
    m_pNameEdit = new QLineEdit(this);
    SetDlgCtrlID(m_pNameEdit, IDC_NAME);
    m_pFolderEdit = new QLineEdit(this);
    SetDlgCtrlID(m_pFolderEdit, IDC_FOLDER);
    auto *browse = new QPushButton(this);
    SetDlgCtrlID(browse, IDC_BROWSE);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    SetDlgCtrlID(ok, IDOK);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetDlgCtrlID(cancel, IDCANCEL);

    auto *grid = new QGridLayout(this);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_pNameEdit, 0, 1, 1, 2);
    grid->addWidget(folderLabel, 1, 0);
    grid->addWidget(m_pFolderEdit, 1, 1);
    grid->addWidget(browse, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 2, 0, 1, 3);
    resize(520, height());

    connect(ok, &QPushButton::clicked, this, &CNewProjectDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CNewProjectDlg::reject);
    connect(browse, &QPushButton::clicked, this, &CNewProjectDlg::OnBrowse);
    // Comes last because it looks the controls up by the ids set above.
    OnInitDialog();
}

void CNewProjectDlg::OnInitDialog()
{
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    m_pNameEdit->setText(QStringLiteral("Demo"));
    m_pFolderEdit->setText(QDir::toNativeSeparators(GetProjectsFolder()));
    setWindowTitle(GetLangText(QStringLiteral("IDD419_Title")));
    for (int id : {1208, 1209, 1121, IDOK, IDCANCEL})
        SetWindowText(GetDlgItem(this, id), GetLangText(QStringLiteral("IDD419_%1").arg(id)));
}

void CNewProjectDlg::reject()
{
    // Ends with IDCANCEL rather than Qt's own Rejected code, so DoModal's callers can compare with
    // the same ids as the buttons; Escape arrives here too.
    done(IDCANCEL);
}

void CNewProjectDlg::OnBrowse()
{
    m_strProjectFolder = m_pFolderEdit->text();
    const QString folder = QFileDialog::getExistingDirectory(
        this, GetLangText(QStringLiteral("IDS_CNewProjectDlg_str1")), QDir::rootPath(),
        QFileDialog::ShowDirsOnly);
    // Cancelling the chooser yields an empty string, and the typed folder then stays.
    if (!folder.isEmpty())
        m_pFolderEdit->setText(QDir::toNativeSeparators(folder));
}

QString CNewProjectDlg::GetProjectFilePath() const
{
    // Relies on a name without a slash, which IsValidFileName ensures: "/data" and "Demo" give
    // "/data/Demo/Demo.vkx".
    return QDir(m_strProjectFolder).filePath(m_strProjectName + QLatin1Char('/') + m_strProjectName +
                                             QStringLiteral(".vkx"));
}

void CNewProjectDlg::RemoveOldScopeSnapshot() const
{
    // The flag comes from the last OnOK, so for a project that replaced nothing this does nothing.
    if (!m_bReplaceExisting)
        return;
    QFile::remove(QDir(m_strProjectFolder).filePath(m_strProjectName + QStringLiteral("/OscChSave.ods")));
}

void CNewProjectDlg::OnOK()
{
    // Cleared on each attempt, so an earlier consent cannot carry over to another name or folder.
    m_bReplaceExisting = false;
    m_strProjectName = TrimBlanks(m_pNameEdit->text());
    m_strProjectFolder = m_pFolderEdit->text();
    if (m_strProjectName.isEmpty() || m_strProjectFolder.isEmpty()) {
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CNewProjectDlg_str4")), MB_OK, this);
        return;
    }
    // The project's folder takes the name and its file the name and ".vkx".
    const int nameMax = NameMaxBytes(m_strProjectFolder) - int(std::strlen(".vkx"));
    // The limit counts bytes, not characters. With 255 the name may take 251, so 125 two-byte
    // letters fit and 126 do not.
    if (m_strProjectName.toUtf8().size() > nameMax) {
        AfxMessageBox(FormatText(GetLangText(QStringLiteral("IDS_CNewProjectDlg_str7")), nameMax), MB_OK, this);
        return;
    }
    if (!IsValidFileName(m_strProjectName)) {
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CNewProjectDlg_str3")), MB_OK, this);
        return;
    }
    // A relative folder would depend on the program's working folder.
    if (!QDir::isAbsolutePath(m_strProjectFolder)) {
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CNewProjectDlg_str6")), MB_OK, this);
        return;
    }
    // Before the drives are asked for: a folder that cannot hold the project
    // is said now, with the reason.
    if (const QString refusal = PrepareProjectFolder(m_strProjectFolder); !refusal.isEmpty()) {
        AfxMessageBox(refusal, MB_OK, this);
        return;
    }
    // The project file alone counts: a folder of that name without it raises no question.
    // Answering no keeps the dialog open with the flag still false.
    if (QFileInfo::exists(GetProjectFilePath())) {
        if (AfxMessageBox(GetLangText(QStringLiteral("IDS_CNewProjectDlg_str2")), MB_YESNO, this) != IDYES)
            return;
        m_bReplaceExisting = true;
    }
    done(IDOK);
}
