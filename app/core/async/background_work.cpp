#include "core/async/background_work.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QThreadPool>

namespace trivalo::async::detail {

void startInBackground(std::function<std::function<void()>()> work) {
    // The answer is delivered through an object of the calling thread: the application itself on
    // its own thread (the pool is drained before the application goes), else one made for it.
    QCoreApplication* application = QCoreApplication::instance();
    const bool onApplicationThread = application && QThread::currentThread() == application->thread();
    QObject* receiver = onApplicationThread ? static_cast<QObject*>(application) : new QObject;
    QThreadPool::globalInstance()->start([receiver, owned = !onApplicationThread, work = std::move(work)]() mutable {
        std::function<void()> deliver = work();
        work = nullptr;
        QMetaObject::invokeMethod(
            receiver,
            [receiver, owned, deliver = std::move(deliver)] {
                deliver();
                if (owned) receiver->deleteLater();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace trivalo::async::detail
