#pragma once

#include <QTranslator>

namespace trivalo::localization {

// Qt's translator over the interface text table: the Portuguese text is the key, whatever the
// context, and its English entry is the translation. A text without an entry is not translated,
// so it reads in Portuguese in both languages (as AppStrings::uiLabel does).
class AppTranslator final : public QTranslator {
    Q_OBJECT
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

}  // namespace trivalo::localization
