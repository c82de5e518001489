// The file dialogs start in a folder that exists and offer no file name of
// their own, so a path the user types is taken as typed.
#include "CommonDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs fn on the file dialog once it shows (about 20 s at most).
void OnFileDialog(std::function<void(QFileDialog *)> fn, int tries = 2000)
{
    // The timer fires once, so every miss queues a new try with a lower count: 2000 tries at 10 ms
    // make the 20 s. The lambda is mutable because fn is moved on to the next try, which a const
    // capture would not allow.
    QTimer::singleShot(10, [fn = std::move(fn), tries]() mutable {
        auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // The cast gives null when no modal widget is open or when it is of another kind, and both
        // count as a miss.
        if (d && d->isVisible())
            fn(d);
        else if (tries > 0)
            OnFileDialog(std::move(fn), tries - 1);
    });
}

TEST(CommonDialogsTest, AFolderNotMadeYetGivesItsNearestParent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a/b")));
    // a/Trend is absent, so its parent a is the answer. For x/y/z the search climbs three levels
    // up to the temporary folder, and an empty name gives the current directory.
    const struct {
        QString folder, expected;
    } cases[] = {
        {dir.filePath(QStringLiteral("a/b")), dir.filePath(QStringLiteral("a/b"))},
        {dir.filePath(QStringLiteral("a/Trend")), dir.filePath(QStringLiteral("a"))},
        {dir.filePath(QStringLiteral("x/y/z")), dir.path()},
        {QString(), QDir::currentPath()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NearestExistingFolder(c.folder), QDir(c.expected).absolutePath()) << c.folder.toStdString();
}

TEST(CommonDialogsTest, AnOpenDialogInAnAbsentFolderTakesAnAbsolutePathAsTyped)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("elsewhere")));
    const QString wave = dir.filePath(QStringLiteral("elsewhere/wave.osc"));
    {
        QFile f(wave);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // The start value "unseen" tells a callback that never ran from a dialog that offered an empty
    // name.
    QString startedIn, offered = QStringLiteral("unseen");
    // Must be queued before the dialog call below, which blocks until the dialog closes. The
    // locals taken by reference outlive that call.
    OnFileDialog([&](QFileDialog *d) {
        startedIn = d->directory().absolutePath();
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        offered = name ? name->text() : QStringLiteral("no name edit");
        if (name)
            name->setText(wave);
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the file
        // dialog's own version still runs.
        static_cast<QDialog *>(d)->accept();
    });
    QString path;
    EXPECT_TRUE(GetOpenFileNameDialog(nullptr, dir.filePath(QStringLiteral("Trend")), QStringLiteral("Trend (*.osc)"),
                                      &path));
    EXPECT_EQ(startedIn, QDir(dir.path()).absolutePath());
    EXPECT_EQ(offered, QString()) << "the absent folder's name is never offered as a file name";
    EXPECT_EQ(path, wave);
}

TEST(CommonDialogsTest, TheHookSeesTheFolderTheDialogWouldStartIn)
{
    QTemporaryDir dir;
    QString seen;
    // A false return stands for a cancelled dialog, so both calls below return false and the
    // hook's path is all there is to check.
    SetCommonDialogHook([&](enCommonDialog kind, uint32_t *, QString *path) {
        EXPECT_TRUE(kind == enCommonDialog::OpenFile || kind == enCommonDialog::SaveFile);
        seen = *path;
        return false;
    });
    QString path = QStringLiteral("kept");
    EXPECT_FALSE(GetOpenFileNameDialog(nullptr, dir.filePath(QStringLiteral("Trend")), QString(), &path));
    EXPECT_EQ(seen, QDir(dir.path()).absolutePath());
    EXPECT_EQ(path, QStringLiteral("kept")) << "a cancelled dialog leaves the caller's path";
    // Cleared so that the save check cannot pass on the value left by the open dialog.
    seen.clear();
    EXPECT_FALSE(GetSaveFileNameDialog(nullptr, dir.path(), QString(), QStringLiteral("osc"), &path));
    EXPECT_EQ(seen, QDir(dir.path()).absolutePath());
    // The hook holds a reference to the local seen, so it has to go before the test returns.
    SetCommonDialogHook(nullptr);
}

} // namespace
