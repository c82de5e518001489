// Dialog 100: the About box.
#pragma once

#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 100 };
    explicit CAboutDlg(QWidget *parent = nullptr);
    int DoModal() { return exec(); }

    // The link's target when the text is a web address (http or https), else empty.
    static QString LinkTarget(const QString &text);
};
