// A group page of the all-parameters pane: the codes of one group.
// An interim view: it offers the entry points the frame and the drive object
// call; their bodies come with the view itself.
#pragma once

#include <QWidget>

class CMachine;

class CFormViewMould : public QWidget {
    Q_OBJECT
public:
    explicit CFormViewMould(QWidget *parent = nullptr);

    static void RefreshValues(CFormViewMould *pPage, int nCode, int nCount);
    static void ShowCodeHelp(CFormViewMould *pPage);
    static void OnHelp(CFormViewMould *pPage);
    static void StoreEditedValue(CFormViewMould *pPage, const QString &newText, const QString &oldText,
                                 int nGroup, int nIndex);
};
