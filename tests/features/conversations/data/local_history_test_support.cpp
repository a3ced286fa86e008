/*
 * Reduces thrown history failures to codes that tests can compare, and keeps the Qt event loop
 * turning while they wait for other threads.
 */
#include "local_history_test_support.h"

#include "features/conversations/data/local_history/history_key_records.h"
#include "features/conversations/data/local_history/history_provisioning_lock.h"
#include "features/conversations/data/local_history/local_history_session.h"
#include "trivalo_local_history/history_exception.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace trivalo::conversations::testing {

// The empty result is reached only when the action returns without throwing.
QString failureCodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const HistoryKeyStoreException& e) {
        return e.code();
    } catch (const HistoryInstallationException& e) {
        return e.code();
    } catch (const LocalHistorySessionException& e) {
        return e.code();
    } catch (const HistoryProvisioningLockException& e) {
        return e.code();
    } catch (const history::HistoryException& e) {
        return e.code();
    } catch (...) {
        return QStringLiteral("other");
    }
    return QString();
}

bool waitUntil(const std::function<bool()>& done) {
    // Processing events with WaitForMoreEvents blocks until something arrives. The 20 ms timer
    // wakes it, so the condition and the deadline are checked even when no other event comes.
    QTimer wake;
    wake.start(20);
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Asked once more, so a condition met just as the deadline passed still counts.
    return done();
}

}  // namespace trivalo::conversations::testing
