// The device path behind "Com%d": DriveDesk fills it from setting.ini.
#pragma once

#include "DriveLinkApi.h"

#include <string>

// An empty path restores the default /dev/ttyS<n-1>; ports below 1 have no path.
DRIVELINK_API bool SetComPortPath(int nPort, const std::string &path);
DRIVELINK_API std::string GetComPortPath(int nPort);
