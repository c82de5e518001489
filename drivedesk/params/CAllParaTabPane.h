// The tab pane of the active drive's parameter window.
// An interim view: it publishes itself and offers the entry points the frame
// calls; their bodies come with the view itself.
#pragma once

#include <QString>
#include <QTabWidget>

class CMachine;
class CFormViewMould;

class CAllParaTabPane : public QTabWidget {
    Q_OBJECT
public:
    explicit CAllParaTabPane(QWidget *parent = nullptr);
    ~CAllParaTabPane() override;

    void RebuildForDrive(CMachine *pMachine);
    // Tab index of view n (0 parameter edit, 1 change log, n >= 2 group n - 2), -1 when absent.
    int GetViewTab(int n) const;
    void UpdateGroupTabs();

    CFormViewMould *m_pGroupPages[50] = {};
    CFormViewMould *m_pCurrentPage = nullptr;
};

extern CAllParaTabPane *g_pAllParaTabPane;

// The model and variant the next tab pane builds its group pages for.
extern QString g_ParaTabModel;
extern QString g_ParaTabVariant;
void SetParaTabModel(const QString &model, const QString &variant);
