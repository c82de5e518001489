/*
 * Opens or empties one settings store, picked by the current title, or by a fixed name while that
 * title is empty.
 */
#include "WorkspaceSettings.h"

#include "LanguageText.h"

#include <QSettings>

std::unique_ptr<QSettings> OpenWorkspaceSettings()
{
    const QString title = g_SoftTitle.isEmpty() ? QStringLiteral("Velk Studio") : g_SoftTitle;
    return std::make_unique<QSettings>(QStringLiteral("Velk"), title);
}

void ClearWorkspaceSettings()
{
    auto settings = OpenWorkspaceSettings();
    settings->clear();
    settings->sync();
}
