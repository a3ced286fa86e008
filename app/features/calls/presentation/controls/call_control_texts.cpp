/*
 * Serves the strip's label in the current interface language and publishes again on each language
 * change, so that bindings do not keep the old text.
 */
#include "features/calls/presentation/controls/call_control_texts.h"

#include "core/localization/ui_language.h"

namespace trivalo::calls {

using localization::ptEn;

CallControlTexts::CallControlTexts(QObject* parent) : QObject(parent) {
    connect(&localization::UiLanguage::instance(), &localization::UiLanguage::changed, this,
            [this] { _changes.publish(); });
    _changes.start();
}

CallControlTexts::~CallControlTexts() = default;

QString CallControlTexts::stripLabel() const { return ptEn("Controles da chamada", "Call controls"); }

}  // namespace trivalo::calls
