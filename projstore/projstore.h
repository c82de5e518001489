// ProjStore: the project file and each drive's data folder.
#pragma once

#include "projstore/CConverterFile.h"
#include "projstore/CDataFile.h"
#include "projstore/CFileBase.h"
#include "projstore/CFileException.h"
#include "projstore/CProjectAllFile.h"
#include "projstore/CProjectFile.h"
#include "projstore/LocalDate.h"
#include "projstore/enErrorMessage.h"
#include "projstore/WriteHook.h"
#include "projstore/tagValueInfo.h"
