/*
 * Holds one unsynchronised global pointer; setting another replaces it without deleting the
 * former.
 */
#include "CProjectViews.h"

namespace {
CProjectViews *g_pInstalledProjectViews = nullptr;
}

void SetProjectViews(CProjectViews *pViews)
{
    g_pInstalledProjectViews = pViews;
}

CProjectViews *GetProjectViews()
{
    return g_pInstalledProjectViews;
}
