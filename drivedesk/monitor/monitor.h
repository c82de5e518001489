// Monitoring, alarms, history and run control: the views the shell creates and calls.
#pragma once

#include "CFormViewHistoryAlarm.h"
#include "CFormViewHistoryStatus.h"
#include "CFormViewRunParam.h"
#include "CFormviewAlarm.h"
#include "CFormviewAlarmHandle.h"
#include "CFormviewStatus.h"
#include "CFormviewUnit.h"
#include "CViewControl.h"
