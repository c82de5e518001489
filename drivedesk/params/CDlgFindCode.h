// The modeless find-function-code dialog (template 404): a keyword (a code
// such as P01.05, or part of a name) searched upward or downward in the
// parameter tree, from the row found last. The main frame owns one and
// makes it anew after Cancel, which destroys it.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QRadioButton;

class CDlgFindCode : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 404, IDC_KEYWORD = 1129, IDC_LABEL = 1183, IDC_DIRECTION = 1184, IDC_FIND = 1136, IDC_UP = 1137,
           IDC_DOWN = 1138 };

    explicit CDlgFindCode(const QString &keyword = QString(), QWidget *parent = nullptr);
    ~CDlgFindCode() override;

    // Up is checked and down is not.
    bool IsSearchUp() const;
    // Find next (also Return): the keyword searched in the parameter tree.
    void OnFindNext();

    // What the main frame does before a search: its parameters window made
    // the active one (true when another was active), and the project
    // tree's parameter node selected.
    std::function<bool()> m_ActivateParamFrame;
    std::function<void()> m_SelectParamNode;

    QString m_strKeyword;
    QLineEdit *m_editKeyword = nullptr;
    QRadioButton *m_radioUp = nullptr;
    QRadioButton *m_radioDown = nullptr;

public slots:
    void accept() override;
    void reject() override;

private:
    void OnInitDialog();
    static void ShowParamTreeTab();
};
