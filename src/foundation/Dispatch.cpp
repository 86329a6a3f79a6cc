#include "foundation/Dispatch.h"

#include "foundation/Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <exception>

namespace dorvask {

namespace {

// Set once a QCoreApplication has been constructed, so that a post after it is
// gone (work finishing while the program quits) can be told apart from a post
// before it exists, which is a start-up ordering bug.
std::atomic<bool> s_applicationStarted{false};

void markApplicationStarted()
{
    s_applicationStarted = true;
}
Q_COREAPP_STARTUP_FUNCTION(markApplicationStarted)

// A task that throws must not take the event loop or a pool thread down with it.
void runGuarded(const char* operation, const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        logCrash(QLatin1String(operation), QString::fromUtf8(e.what()));
    } catch (...) {
        logCrash(QLatin1String(operation), QStringLiteral("unknown exception"));
    }
}

// Returns the application object, or null when fn must be dropped.
QCoreApplication* applicationFor(const char* operation)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        return app;
    if (!s_applicationStarted)
        qFatal("dorvask::%s called before a QCoreApplication exists", operation);
    logMessage(
        QStringLiteral("%1: the application has quit; task dropped").arg(QLatin1String(operation)));
    return nullptr;
}

} // namespace

bool isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void onMain(std::function<void()> fn)
{
    QCoreApplication* app = applicationFor("onMain");
    if (app == nullptr)
        return;
    QMetaObject::invokeMethod(
        app, [fn = std::move(fn)] { runGuarded("onMain", fn); }, Qt::QueuedConnection);
}

void onMain(QObject* context, std::function<void()> fn)
{
    QCoreApplication* app = applicationFor("onMain");
    if (app == nullptr || context == nullptr)
        return;
    if (context->thread() == app->thread()) {
        // Qt discards events posted to an object that is deleted before they are
        // handled, which is exactly the skip we want, without any race.
        QMetaObject::invokeMethod(
            context, [fn = std::move(fn)] { runGuarded("onMain", fn); }, Qt::QueuedConnection);
        return;
    }
    // A context living on another thread would run fn there; post to the
    // application instead and check the context when the turn comes.
    QMetaObject::invokeMethod(
        app,
        [guard = QPointer<QObject>(context), fn = std::move(fn)] {
            if (guard)
                runGuarded("onMain", fn);
        },
        Qt::QueuedConnection);
}

void onBackground(std::function<void()> fn)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool == nullptr) {
        logMessage(QStringLiteral("onBackground: the thread pool is gone; task dropped"));
        return;
    }
    pool->start([fn = std::move(fn)] { runGuarded("onBackground", fn); });
}

} // namespace dorvask
