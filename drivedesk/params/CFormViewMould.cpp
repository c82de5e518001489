#include "CFormViewMould.h"

CFormViewMould::CFormViewMould(QWidget *parent) : QWidget(parent) {}

void CFormViewMould::RefreshValues(CFormViewMould * /*pPage*/, int /*nCode*/, int /*nCount*/) {}

void CFormViewMould::ShowCodeHelp(CFormViewMould * /*pPage*/) {}

void CFormViewMould::OnHelp(CFormViewMould * /*pPage*/) {}

void CFormViewMould::StoreEditedValue(CFormViewMould * /*pPage*/, const QString & /*newText*/,
                                      const QString & /*oldText*/, int /*nGroup*/, int /*nIndex*/)
{
}
