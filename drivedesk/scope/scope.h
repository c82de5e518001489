// Oscilloscope and trend recording: the data and views the shell reaches.
#pragma once

#include "CFormViewFrameOsci.h"
#include "CFormviewOsciListBar.h"
#include "CFormviewOsciView.h"
#include "OsciData.h"
