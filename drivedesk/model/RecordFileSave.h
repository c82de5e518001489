// Writes a record file whole or not at all: the records go into a new
// container in a temporary folder beside the target, which is then renamed
// over the target. A write that fails (a full disk, an I/O error) leaves the
// old file as it was and nothing of the attempt behind.
#pragma once

#include "projstore/tagValueInfo.h"

#include <QString>

bool SaveRecordFileWhole(const QString &path, const CValueInfoList &records);
