// The drive model: configuration tables, their loading and the value checks.
#pragma once

#include "CConfigLoadUi.h"
#include "CLoadSplash.h"
#include "CMachine.h"
#include "CMachineViews.h"
#include "CReadExcelConfigure.h"
#include "CheckParamValue.h"
#include "ConfigTables.h"
#include "ParamCode.h"
#include "TableReaders.h"
