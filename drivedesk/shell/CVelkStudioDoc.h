// The document of a drive window; the project itself lives elsewhere, so a
// document only carries the title of its window.
#pragma once

#include <QObject>
#include <QString>

class CVelkStudioDoc : public QObject {
    Q_OBJECT
public:
    explicit CVelkStudioDoc(QObject *parent = nullptr) : QObject(parent) {}

    void SetTitle(const QString &title)
    {
        if (m_strTitle == title)
            return;
        m_strTitle = title;
        emit TitleChanged(title);
    }
    QString GetTitle() const { return m_strTitle; }

signals:
    void TitleChanged(const QString &title);

private:
    QString m_strTitle;
};
