// Parameter editing: the views the shell creates and calls.
#pragma once

#include "CAllParaTabPane.h"
#include "CDlgCompareCode.h"
#include "CDlgFindCode.h"
#include "CDlgHex.h"
#include "CDlgSetPassWord.h"
#include "CFormViewMould.h"
#include "CFormViewSelectPara.h"
#include "CFormviewModifyPara.h"
#include "CFormviewParaEdit.h"
#include "RecordParamChange.h"
