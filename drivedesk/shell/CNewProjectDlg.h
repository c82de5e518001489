// Dialog 419: name and parent folder of a new project. It checks both and
// asks before an existing project of that name is replaced; the project
// file is <folder>/<name>/<name>.vkx.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

// The rule for project and drive names typed by the user: none of , \ / : * ?
// " < > |, no control character, not empty after removing blanks, not "."
// or ".." or dots and blanks only, and what the project store accepts.
bool IsValidFileName(QString text);

// Blanks (spaces only) removed from both ends.
QString TrimBlanks(const QString &text);

class CNewProjectDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 419, IDC_NAME = 1158, IDC_FOLDER = 1159, IDC_BROWSE = 1121 };

    explicit CNewProjectDlg(QWidget *parent = nullptr);

    int DoModal() { return exec(); }
    void reject() override;

    QString GetProjectName() const { return m_strProjectName; }
    QString GetProjectFolder() const { return m_strProjectFolder; }
    // The project file the caller is to create.
    QString GetProjectFilePath() const;
    // True when the user agreed to replace an existing project of this name.
    bool ReplacesExistingProject() const { return m_bReplaceExisting; }
    // After the project was created over an existing one: removes the old
    // oscilloscope channel snapshot of its folder (failures are ignored).
    void RemoveOldScopeSnapshot() const;

    void OnBrowse();
    void OnOK();

private:
    void OnInitDialog();

    QString m_strProjectName;
    QString m_strProjectFolder;
    QLineEdit *m_pNameEdit = nullptr;
    QLineEdit *m_pFolderEdit = nullptr;
    bool m_bReplaceExisting = false;
};
