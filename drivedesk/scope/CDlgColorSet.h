// Dialog 443: the chart's five colours and the auto-save switch and folder.
// OK stores them and writes "OsciColorSet.ocst" into the project folder;
// when the file cannot be written the dialog stays open.
#pragma once

#include "COsciSettingsFiles.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class CDlgColorSet : public QDialog {
    Q_OBJECT
public:
    enum {
        IDD = 443,
        IDC_GROUP_BACK = 1242,
        IDC_GROUP_LINES = 1243,
        IDC_BACK = 1142,
        IDC_FRAME = 1178,
        IDC_TEXT = 1237,
        IDC_GRID = 1238,
        IDC_CURSOR = 1239,
        IDC_GROUP_SAVE = 1246,
        IDC_AUTOSAVE = 1245,
        IDC_FOLDER = 1247,
        IDC_BROWSE = 1248,
        IDC_OK = 1240,
        IDC_CANCEL = 1241,
    };

    explicit CDlgColorSet(QWidget *parent = nullptr);
    int DoModal();

    // The colours being edited, in the file's order.
    tagOsciColorSettings m_Settings;

    void OnColorButton(int index);
    void OnAutoSave();
    void OnBrowse();
    void OnOK();

private:
    void OnInitDialog();

    QCheckBox *m_pAutoSave = nullptr;
    QLineEdit *m_pFolder = nullptr;
    QPushButton *m_pBrowse = nullptr;
};
