// drivesim: simulated drives for tests. Modbus RTU (functions 3, 6, 16) on a
// pseudo-terminal, the UDP request/reply protocol (functions 3, 6, 7, 8) and
// the oscilloscope stream, with register maps, a request log and fault injection.
#pragma once

#include "DriveModels.h"
#include "ModbusServer.h"
#include "OscilloDrive.h"
#include "RegisterMap.h"
#include "SimDrive.h"
#include "SimFrames.h"
#include "StatusWaves.h"
#include "UdpServer.h"
#include "WriteLog.h"
