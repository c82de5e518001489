// Answers a modal dialog of a test: the dialog runs its own event loop, so
// the answer waits on timers for it to show.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs fn on the next modal dialog of class T once it is shown (about 20 s at most).
template <typename T = QWidget>
void OnNextModal(std::function<void(T *)> fn, int tries = 2000)
{
    QTimer::singleShot(10, [fn = std::move(fn), tries]() mutable {
        T *w = qobject_cast<T *>(QApplication::activeModalWidget());
        if (w && w->isVisible())
            fn(w);
        else if (tries > 0)
            OnNextModal<T>(std::move(fn), tries - 1);
    });
}
