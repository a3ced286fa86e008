#pragma once

#include "core/localization/app_translator.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

class QQmlEngine;

namespace trivalo::localization {

// The language the interface texts are shown in, for the whole process, as Qt's translators
// are. English installs the table's translator and Portuguese removes it; either way every
// watched QML engine is retranslated (every qsTr binding re-evaluates) and `changed` tells the
// C++ view-models, whose texts go through translate(). Outside the app's scope (no UiText
// deciding) the texts are Portuguese.
class UiLanguage final : public QObject {
    Q_OBJECT
public:
    static UiLanguage& instance();

    bool english() const { return _english; }
    // Nothing happens when the language is already the one asked for.
    void setEnglish(bool english);

    // Retranslates `engine` on every later change; the engine may be destroyed first.
    void watch(QQmlEngine* engine);

signals:
    void changed();

private:
    UiLanguage() = default;

    bool _english = false;
    AppTranslator _translator;
    std::vector<QPointer<QQmlEngine>> _engines;
};

// A Portuguese interface text in the active language.
QString translate(const QString& portuguese);

// An inline pair, for a text the table does not hold: the English one while English is active.
QString ptEn(const QString& portuguese, const QString& english);

// An interface text with values in its %1, %2…: kept untranslated and translated whenever it is
// shown, so a text on screen follows a change of language.
struct UiPhrase {
    QString portuguese;
    QStringList arguments;

    UiPhrase() = default;
    UiPhrase(QString text, QStringList values = {}) : portuguese(std::move(text)), arguments(std::move(values)) {}

    QString text() const;

    friend bool operator==(const UiPhrase&, const UiPhrase&) = default;
};

}  // namespace trivalo::localization
