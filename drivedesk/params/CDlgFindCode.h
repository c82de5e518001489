// The modeless find-function-code dialog (template 404).
// An interim dialog: the frame creates, shows and reuses it; its search comes
// with the parameter views.
#pragma once

#include <QDialog>
#include <QString>

class CDlgFindCode : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 404;

    explicit CDlgFindCode(const QString &keyword = QString(), QWidget *parent = nullptr);

    QString m_strKeyword;
};
