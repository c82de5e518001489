// The frame of a drive's parameter and run-control windows: a tab of the
// main frame's documents that the user cannot close.
#pragma once

#include <QMdiSubWindow>

class CVelkStudioDoc;

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit CChildFrame(QWidget *parent = nullptr);

    // Shows the frame maximised when it is the first document, otherwise as asked.
    void ActivateFrame(bool maximised = false);
    // The document whose title the frame shows.
    void SetDocument(CVelkStudioDoc *pDoc);
    CVelkStudioDoc *GetDocument() const { return m_pDoc; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    CVelkStudioDoc *m_pDoc = nullptr;
};
