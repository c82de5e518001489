#include "CDlgFindCode.h"

CDlgFindCode::CDlgFindCode(const QString &keyword, QWidget *parent)
    : QDialog(parent), m_strKeyword(keyword)
{
}
