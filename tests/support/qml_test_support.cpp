/*
 * Gives UI tests their QML plumbing: engine setup, a trap for QML diagnostics, a reader of visible
 * texts, a language check and window screenshots. The trap is a process-wide Qt message handler;
 * the guards share one counter and one slot for the handler they displaced. For a language check,
 * a test collects the texts with visibleTexts before and after the change and hands both lists to
 * expectShownInLanguage. That check pairs them by index, so both must come from the same tree
 * walk.
 */
#include "support/qml_test_support.h"

#include "core/localization/app_strings.h"
#include "core/localization/ui_language.h"

#include <QDir>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <algorithm>
#include <iostream>
#include <optional>

#include <gtest/gtest.h>

namespace trivalo::testing {
namespace {

// The handler the outermost guard replaced; inner guards only count.
QtMessageHandler& previousHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

// Guards alive now: going from 0 to 1 installs the handler and going from 1 to 0 puts the old one
// back.
int& guards() {
    static int count = 0;
    return count;
}

// QML reports through the "qml" and "js" categories (console output, some engine warnings) and
// through the default one with the file's URL as its context (binding, type and load errors).
bool comesFromQml(const QMessageLogContext& context, const QString& message) {
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    const QString file = QString::fromUtf8(context.file ? context.file : "");
    // A message such as "qrc:/qt/qml/Main.qml:12: TypeError" counts through its ".qml:" text, even
    // in the default category and with no file in its context.
    return category == u"qml" || category == u"js" || category.startsWith(u"qt.qml") ||
           file.endsWith(u".qml") || message.contains(u".qml:");
}

void failOnQmlWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg && comesFromQml(context, message)) {
        ADD_FAILURE() << "QML reported: " << message.toStdString();
    }
    // The slot is still null between installing the handler and storing the one it replaced, so a
    // message arriving then is not forwarded.
    if (QtMessageHandler previous = previousHandler()) previous(type, context, message);
}

}  // namespace

void prepareQmlEngine(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    localization::UiLanguage::instance().watch(&engine);
}

QmlWarningGuard::QmlWarningGuard() {
    // Only the guard that finds the count at 0 installs. A second install would store
    // failOnQmlWarning as its own predecessor, and forwarding would then call itself without end.
    if (guards()++ == 0) previousHandler() = qInstallMessageHandler(failOnQmlWarning);
}

QmlWarningGuard::~QmlWarningGuard() {
    if (--guards() == 0) qInstallMessageHandler(previousHandler());
}

namespace {

void collectTexts(QQuickItem* item, QStringList& texts) {
    // A hidden item ends the walk of its whole branch.
    if (!item->isVisible()) return;
    for (const char* property : {"text", "placeholderText"}) {
        const QVariant value = item->property(property);
        // A missing property gives an invalid QVariant and a `text` of another type keeps that
        // type; both fail the type check.
        if (value.metaType() == QMetaType::fromType<QString>() && !value.toString().isEmpty()) texts << value.toString();
    }
    for (QQuickItem* child : item->childItems()) collectTexts(child, texts);
}

}  // namespace

// Depth first, with `item` itself as the first candidate; `item` must not be null, unlike the root
// of visibleTexts.
QQuickItem* findVisible(QQuickItem* item, const QString& name) {
    if (!item->isVisible()) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findVisible(child, name)) return found;
    }
    return nullptr;
}

QStringList visibleTexts(QQuickItem* root) {
    QStringList texts;
    if (root != nullptr) collectTexts(root, texts);
    return texts;
}

int expectShownInLanguage(const QStringList& portuguese, const QStringList& shown, bool english) {
    EXPECT_EQ(shown.size(), portuguese.size()) << "the screen shows other texts:\n"
                                               << shown.join(u'\n').toStdString();
    int differing = 0;
    // A size mismatch has already failed above without ending the test, so only the indexes both
    // lists have are compared.
    for (qsizetype at = 0; at < std::min(shown.size(), portuguese.size()); ++at) {
        const QString& before = portuguese[at];
        const QString& now = shown[at];
        if (now != before) ++differing;
        if (!english) {
            EXPECT_EQ(now, before);
            continue;
        }
        // Text without a table entry, such as a person's name, gives no value and is not held to a
        // translation.
        if (const std::optional<QString> entry = localization::AppStrings::englishFor(before)) {
            EXPECT_EQ(now, *entry) << "not translated: " << before.toStdString();
        }
        const std::optional<QString> untranslated = localization::AppStrings::englishFor(now);
        // A word whose English entry is the word itself may stay as it is.
        EXPECT_TRUE(!untranslated || *untranslated == now) << "still Portuguese: " << now.toStdString();
    }
    return differing;
}

InterfaceLanguage::InterfaceLanguage(bool english) { localization::UiLanguage::instance().setEnglish(english); }

InterfaceLanguage::~InterfaceLanguage() { localization::UiLanguage::instance().setEnglish(false); }

void saveScreenshot(QQuickWindow& window, const QString& folder, const QString& name) {
    const QString directory = QStringLiteral(TRIVALO_BINARY_DIR "/screenshots/") + folder;
    // QImage::save does not create folders, so the path has to exist first.
    QDir().mkpath(directory);
    const QString path = directory + QStringLiteral("/%1.png").arg(name);
    const QImage image = window.grabWindow();
    EXPECT_FALSE(image.isNull()) << path.toStdString();
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    std::cout << "screenshot: " << path.toStdString() << std::endl;
}

}  // namespace trivalo::testing
