/*
 * Stands in for the server behind both contact editors, so that a test decides when a call
 * finishes and how. A step stores its arguments, adds a completer to the matching answers vector
 * and returns a task waiting on it; the test completes that entry and pumps the clock to let the
 * model go on. editorSteps and personalSteps write into the same records. Their lambdas hold a
 * pointer to the server, so it must outlive the models built from them.
 */
#pragma once

#include "core/async/completer.h"
#include "core/network/api_exception.h"
#include "features/contacts/presentation/contact_editor_page_model.h"
#include "features/contacts/presentation/contact_personal_editor_model.h"
#include "support/fake_clock.h"

#include <qcoro/qcorotask.h>

#include <QStringList>

#include <optional>
#include <vector>

namespace trivalo::contacts::testing {

// The future is taken by value so that it lives in the coroutine's own frame; a reference would
// dangle once the calling step returns while the task is still suspended.
template <class T>
QCoro::Task<T> awaited(async::Future<T> future) {
    co_return co_await future;
}

// The directory and details calls the editors make, each left open until the test answers it.
struct FakeContactServer {
    std::vector<ContactLookup> resolves;
    // Grows in the same call as resolves, so entry n here answers request n there; the other
    // request and answer pairs work the same way.
    std::vector<async::Completer<std::optional<DirectoryMatch>>> resolveAnswers;
    std::vector<std::pair<ContactLookup, QString>> adds;
    std::vector<async::Completer<std::optional<Contact>>> addAnswers;
    QStringList reads;
    std::vector<async::Completer<std::optional<ContactPersonalDetails>>> readAnswers;
    std::vector<std::pair<QString, ContactPersonalDetails>> writes;
    std::vector<async::Completer<void>> writeAnswers;
    QStringList removes;
    std::vector<async::Completer<void>> removeAnswers;
    QStringList invalidated;
    std::vector<std::tuple<QString, QString, ContactPersonalDetails>> editorsOpened;
    std::vector<async::Completer<bool>> editorAnswers;
    std::vector<Contact> closedWith;
    int personalClosed = 0;

    ContactEditorSteps editorSteps(std::optional<QString> region = QStringLiteral("BR")) {
        ContactEditorSteps steps;
        steps.resolve = [this](ContactLookup lookup) {
            resolves.push_back(lookup);
            return awaited(resolveAnswers.emplace_back().future());
        };
        steps.add = [this](ContactLookup lookup, QString id) {
            adds.emplace_back(lookup, id);
            return awaited(addAnswers.emplace_back().future());
        };
        steps.readDetails = [this](QString id) {
            reads << id;
            return awaited(readAnswers.emplace_back().future());
        };
        // The IsCurrent argument is ignored, so a write is recorded whatever it would say.
        steps.writeDetails = [this](QString id, ContactPersonalDetails details, network::IsCurrent) {
            writes.emplace_back(id, details);
            return awaited(writeAnswers.emplace_back().future());
        };
        steps.invalidateDetails = [this](QString id) { invalidated << id; };
        steps.openPersonalEditor = [this](QString id, QString name, ContactPersonalDetails details) {
            editorsOpened.emplace_back(id, name, details);
            return awaited(editorAnswers.emplace_back().future());
        };
        steps.close = [this](Contact contact) { closedWith.push_back(contact); };
        steps.linkOrigin = QUrl(QStringLiteral("https://api.example.test:8443"));
        steps.region = std::move(region);
        return steps;
    }

    ContactPersonalEditorSteps personalSteps() {
        ContactPersonalEditorSteps steps;
        steps.write = [this](QString id, ContactPersonalDetails details, network::IsCurrent) {
            writes.emplace_back(id, details);
            return awaited(writeAnswers.emplace_back().future());
        };
        steps.remove = [this](QString id, network::IsCurrent) {
            removes << id;
            return awaited(removeAnswers.emplace_back().future());
        };
        steps.invalidateDetails = [this](QString id) { invalidated << id; };
        steps.close = [this] { ++personalClosed; };
        return steps;
    }

    // Pending calls fail so that no coroutine stays suspended after a test.
    void failOutstanding() {
        const auto failure = std::make_exception_ptr(network::ApiException(network::ApiErrorKind::network, "gone"));
        // Answers the test already gave are skipped, and the rest share one exception object.
        const auto fail = [&](auto& completers) {
            for (auto& each : completers)
                if (!each.isCompleted()) each.completeError(failure);
        };
        fail(resolveAnswers);
        fail(addAnswers);
        fail(readAnswers);
        fail(writeAnswers);
        fail(removeAnswers);
        fail(editorAnswers);
    }

    // A fresh server for the next case. What the last one left open fails first: a coroutine
    // left suspended on a dropped answer would never be freed.
    void restart(async::FakeClock& clock) {
        // The pump comes before the assignment so that the failed calls resume while their
        // completers still exist. The assignment replaces the contents but not the address, so
        // lambdas handed out earlier record into the emptied server.
        failOutstanding();
        clock.pump();
        *this = FakeContactServer();
    }
};

inline Contact person(const char* id, const char* name) {
    Contact contact;
    contact.id = QString::fromUtf8(id);
    contact.name = QString::fromUtf8(name);
    return contact;
}

// An empty phone gives a match without a number, with which the page must open as if it had no
// match.
inline DirectoryMatch matchOf(const char* id, const char* name, std::optional<QString> phone, bool declared = false) {
    return DirectoryMatch{person(id, name), declared, std::move(phone)};
}

// The status separates outcomes: when adding, 409 must end in texts::changed, while a lookup that
// gets 500 ends in texts::lookupFailed.
inline std::exception_ptr apiFailure(int status) {
    return std::make_exception_ptr(network::ApiException(network::ApiErrorKind::server, "refused", status));
}

}  // namespace trivalo::contacts::testing
