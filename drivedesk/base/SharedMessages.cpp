/*
 * Holds the hidden-mode flag and the shared texts, and tells the main window when the flag
 * changes. LoadSharedTexts must run after g_LanguageFilePath is set, or the entries it looks up
 * read "Not Found".
 */
#include "SharedMessages.h"

#include "LanguageText.h"

std::atomic<bool> g_bHiddenParamMode{false};
QString g_UnknownText;
QString g_CommErrorTexts1[COMM_ERROR_TEXTS1_COUNT];
QString g_CommErrorTexts2[COMM_ERROR_TEXTS2_COUNT];

void SetHiddenParamMode(bool on)
{
    // Storing and comparing are one step, so of two threads setting the same new value only one
    // posts.
    if (g_bHiddenParamMode.exchange(on) == on)
        return;
    PostMessage(g_hMainWnd, WM_HIDDEN_MODE_CHANGED, 0, 0);
}

namespace {

QString ErrorText(int keyNumber)
{
    QString text = GetLangText(QStringLiteral("IDS_CMachine_str%1").arg(keyNumber));
    if (text.size() > COMM_ERROR_TEXT_CHARS) {
        // The cut leaves 199 units, or 198 where it would split a surrogate pair.
        qsizetype n = COMM_ERROR_TEXT_CHARS;
        if (text.at(n - 1).isHighSurrogate())
            --n;
        text.truncate(n);
    }
    return text;
}

} // namespace

void LoadSharedTexts()
{
    g_UnknownText = GetLangText(QStringLiteral("IDS_CVelkStudioApp_str2"));

    for (QString &t : g_CommErrorTexts2)
        t.clear();
    const struct {
        int entry;
        int key;
    } family2[] = {{1, 57}, {2, 49}, {3, 50}, {6, 58}, {16, 52}, {17, 59}, {18, 60}, {19, 61}};
    for (const auto &e : family2)
        g_CommErrorTexts2[e.entry] = ErrorText(e.key);

    g_CommErrorTexts1[0].clear();
    // Entry 5 takes key 52, which entry 16 of the other family uses too.
    for (int n = 1; n <= 9; ++n)
        g_CommErrorTexts1[n] = ErrorText(47 + n);
}
