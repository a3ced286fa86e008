/*
 * Switches the process between the Portuguese source texts and their English translations.
 * setEnglish installs or removes the one translator first, then retranslates the engines
 * registered through watch and emits changed, so whoever reacts already reads the new language.
 * translate and UiPhrase::text keep no result and must be called again after a switch.
 */
#include "core/localization/ui_language.h"

#include <QCoreApplication>
#include <QQmlEngine>

#include <algorithm>

namespace trivalo::localization {

UiLanguage& UiLanguage::instance() {
    static UiLanguage* language = new UiLanguage;  // never destroyed: translators outlive every screen
    return *language;
}

void UiLanguage::setEnglish(bool english) {
    if (english == _english) return;
    _english = english;
    if (english) {
        QCoreApplication::installTranslator(&_translator);
    } else {
        QCoreApplication::removeTranslator(&_translator);
    }
    std::erase_if(_engines, [](const QPointer<QQmlEngine>& engine) { return engine.isNull(); });
    // Retranslation re-evaluates bindings, which may end up in watch and grow _engines; looping
    // over a copy keeps the iterators valid.
    const std::vector<QPointer<QQmlEngine>> engines = _engines;
    for (const QPointer<QQmlEngine>& engine : engines) {
        if (engine) engine->retranslate();
    }
    emit changed();
}

void UiLanguage::watch(QQmlEngine* engine) {
    if (engine == nullptr) return;
    std::erase_if(_engines, [](const QPointer<QQmlEngine>& known) { return known.isNull(); });
    if (std::find(_engines.begin(), _engines.end(), engine) == _engines.end()) _engines.emplace_back(engine);
}

QString translate(const QString& portuguese) {
    return QCoreApplication::translate("trivalo", portuguese.toUtf8().constData());
}

QString ptEn(const QString& portuguese, const QString& english) {
    return UiLanguage::instance().english() ? english : portuguese;
}

QString UiPhrase::text() const {
    QString shown = translate(portuguese);
    // Values fill the lowest marker left: "%1 de %2" with 3 and 10 becomes "3 de %2", then "3 de
    // 10".
    for (const QString& value : arguments) shown = shown.arg(value);
    return shown;
}

}  // namespace trivalo::localization
