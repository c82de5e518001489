// The window layout and the look, kept per user under organisation "Velk"
// and the program title.
#pragma once

#include <QString>

#include <memory>

class QSettings;

std::unique_ptr<QSettings> OpenWorkspaceSettings();
// Forgets everything the running title has stored (the layout reset).
void ClearWorkspaceSettings();
