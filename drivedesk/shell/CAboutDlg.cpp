/*
 * Builds the whole About box in the constructor. The controls get their ids first, the language
 * texts are applied next, and the title line and the link are filled last. LinkTarget decides
 * whether the link's text becomes clickable or stays plain.
 */
#include "CAboutDlg.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "ResourceImages.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

CAboutDlg::CAboutDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About"));
    auto *grid = new QGridLayout(this);
    auto *icon = new QLabel(this);
    icon->setPixmap(GetAppIcon().pixmap(32, 32));
    SetDlgCtrlID(icon, 128);
    auto *title = new QLabel(this);
    SetDlgCtrlID(title, 1234);
    auto *copyright = new QLabel(QStringLiteral("Copyright (C)"), this);
    SetDlgCtrlID(copyright, 1233);
    auto *link = new QLabel(this);
    SetDlgCtrlID(link, 1232);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    SetDlgCtrlID(buttons->button(QDialogButtonBox::Ok), IDOK);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(title, 0, 1);
    grid->addWidget(copyright, 1, 1);
    grid->addWidget(link, 2, 1);
    grid->addWidget(buttons, 3, 0, 1, 2);

    // Runs before the title and the link are filled, so whatever it writes into those two labels
    // is replaced below.
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    // "DriveDesk V1.0": the name and the version read as two words.
    title->setText((g_SoftTitle + QLatin1Char(' ') + g_SoftVersion).trimmed());
    // The language file gives the link's text and target; only a web address
    // becomes a link that opens, and without a text the line stays away.
    const QString text = GetLangText(QStringLiteral("IDD100_1232"));
    const QString target = LinkTarget(text);
    if (text.trimmed().isEmpty() || text == kNotFoundText) {
        link->clear();
        link->hide();
    } else if (target.isEmpty()) {
        // The label is switched to rich text below, so a "<" or "&" in plain text would be read as
        // markup without the escaping.
        link->setText(text.toHtmlEscaped());
    } else {
        // Both values go into one arg call, which replaces in a single pass. With chained calls, a
        // percent code such as %20 in the target would be taken for a placeholder.
        link->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), text.toHtmlEscaped()));
        link->setOpenExternalLinks(true);
    }
    link->setTextFormat(Qt::RichText);
}

QString CAboutDlg::LinkTarget(const QString &text)
{
    // A bare host name without a scheme parses as a path, which leaves the host empty and so gives
    // no link.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    // QUrl stores the scheme in lower case, so "HTTPS" passes this comparison too.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return QString();
    return url.toString(QUrl::FullyEncoded);
}
