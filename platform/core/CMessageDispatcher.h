// The Qt object that carries posted window messages to a CMessageWnd.
#pragma once

#include "WinMessage.h"

#include <QEvent>
#include <QObject>

class CMessageWnd;

class CMessageDispatcher : public QObject {
public:
    static QEvent::Type EventType();

    explicit CMessageDispatcher(CMessageWnd *target) : m_pTarget(target) {}

    bool event(QEvent *e) override;

private:
    CMessageWnd *m_pTarget;
};
