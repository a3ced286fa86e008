#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace trivalo::contacts {

// The measures the contact forms share, decided here so both editors switch at the same widths.
namespace contact_form {
inline constexpr double wideBodyWidth = 640;
inline constexpr double maxContentWidth = 672;
inline constexpr double pairRowWidth = 480;
inline constexpr int nameMaxLength = 60;
inline constexpr int aliasMaxLength = 40;

// The wide padding from this window width on.
inline bool wideBody(double windowWidth) { return windowWidth >= wideBodyWidth; }

// Side by side only when both halves still hold a field at the current text size: the row's
// threshold grows with the text scale.
inline bool pairSideBySide(double offeredWidth, double textScale) {
    return offeredWidth >= pairRowWidth * textScale;
}
}  // namespace contact_form

// The same measures for the views.
class ContactFormLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal maxContentWidth READ maxContentWidth CONSTANT)
    Q_PROPERTY(int nameMaxLength READ nameMaxLength CONSTANT)
    Q_PROPERTY(int aliasMaxLength READ aliasMaxLength CONSTANT)

public:
    using QObject::QObject;

    qreal maxContentWidth() const { return contact_form::maxContentWidth; }
    int nameMaxLength() const { return contact_form::nameMaxLength; }
    int aliasMaxLength() const { return contact_form::aliasMaxLength; }

    Q_INVOKABLE bool wideBody(qreal windowWidth) const { return contact_form::wideBody(windowWidth); }
    Q_INVOKABLE bool pairSideBySide(qreal offeredWidth, qreal textScale) const {
        return contact_form::pairSideBySide(offeredWidth, textScale);
    }

    // The calendar's words in the interface language (the system's locale may be another).
    // `month` runs from 1 to 12; `weekday` from 1 (Monday) to 7, or 0 for Sunday.
    Q_INVOKABLE QString monthTitle(int year, int month) const;
    Q_INVOKABLE QString weekdayName(int weekday) const;
};

}  // namespace trivalo::contacts
