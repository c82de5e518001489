// The parameter edit view, a tab of the all-parameters pane.
// An interim view: it publishes itself and offers the entry points the frame
// calls; their bodies come with the view itself.
#pragma once

#include <QWidget>

class CMachine;

class CFormviewParaEdit : public QWidget {
    Q_OBJECT
public:
    explicit CFormviewParaEdit(QWidget *parent = nullptr);
    ~CFormviewParaEdit() override;

    void RefreshValues(int nCodeCount);
    void OnHelp();
};

extern CFormviewParaEdit *g_pFormviewParaEdit;
