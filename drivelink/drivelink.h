// DriveLink: shared links to drives over serial lines and UDP, task queues,
// Modbus RTU and UDP framing, reply matching, and the link registry.
#pragma once

#include "DriveLinkTypes.h"
#include "CCommuBase.h"
#include "CCommuSerial.h"
#include "CCommuEthernetUDP.h"
#include "CTCPSlaveSocket.h"
#include "CCommuEthernetTCP.h"
#include "CCommuManage.h"
#include "CCommuAction.h"
