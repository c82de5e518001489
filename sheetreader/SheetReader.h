// The table loader: queued table files are read on a thread of the loader's
// own into string matrices and reported by callback.
#pragma once

#include "CSheetReader.h"
#include "CStdStringArray.h"
#include "CsvParser.h"
