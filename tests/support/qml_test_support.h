#pragma once

#include <QStringList>
#include <QtGlobal>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace trivalo::testing {

// Makes `engine` see the app's QML modules and follow the interface language, as the app's
// entry point does for its own engine.
void prepareQmlEngine(QQmlEngine& engine);

// Fails the running test on every warning or error QML reports while this guard lives (binding
// and type errors, failed loads, console warnings), then hands the message on as before. UI tests
// hold one: a screen must run without a single QML warning.
class QmlWarningGuard {
public:
    QmlWarningGuard();
    ~QmlWarningGuard();
    QmlWarningGuard(const QmlWarningGuard&) = delete;
    QmlWarningGuard& operator=(const QmlWarningGuard&) = delete;
};

// Puts the interface in English (or Portuguese) while it lives, and back in Portuguese after.
class InterfaceLanguage {
public:
    explicit InterfaceLanguage(bool english = true);
    ~InterfaceLanguage();
    InterfaceLanguage(const InterfaceLanguage&) = delete;
    InterfaceLanguage& operator=(const InterfaceLanguage&) = delete;
};

// The first visible item named `name` under `item`, visible parents included, in tree order.
// Visual children are not always QObject children (pages of the navigator, loaded content).
QQuickItem* findVisible(QQuickItem* item, const QString& name);

// The texts a person sees under `root`, in tree order: the `text` and `placeholderText` of every
// visible item that has them and is not empty.
QStringList visibleTexts(QQuickItem* root);

// Checks texts shown after a change of language against the same screen's Portuguese texts
// (`portuguese`, in the same order): in English every text with an entry in the interface table
// shows that entry and none shows a Portuguese key the table translates; in Portuguese every text
// is what it was. Answers how many texts differ from the Portuguese ones.
int expectShownInLanguage(const QStringList& portuguese, const QStringList& shown, bool english);

// Saves what `window` shows as <build>/screenshots/<folder>/<name>.png, for a person to look at,
// and prints where. Only taking and saving the picture is checked, never its pixels.
void saveScreenshot(QQuickWindow& window, const QString& folder, const QString& name);

}  // namespace trivalo::testing
