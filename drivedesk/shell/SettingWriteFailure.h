// The message shown when setting.ini could not be written.
#pragma once

class QWidget;

// Tells the user that setting.ini could not be written ("IDS_Settings_str1").
void ReportSettingWriteFailure(QWidget *parent = nullptr);
