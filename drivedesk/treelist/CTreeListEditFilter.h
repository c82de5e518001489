// The keys of the in-place editor that belong to the control: Return and
// Escape end the edit (and never reach a dialog around the control), and
// under TREELIST_EX_EDITARROWS the arrow keys leave the editor towards the
// neighbouring cell. The editor losing the focus ends the edit as well.
#pragma once

#include <QObject>

class CTreeListWnd;

class CTreeListEditFilter : public QObject {
public:
    explicit CTreeListEditFilter(CTreeListWnd *owner);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CTreeListWnd *m_pOwner;
};
