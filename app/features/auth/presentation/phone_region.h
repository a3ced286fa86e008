#pragma once

#include "core/localization/ui_language.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace trivalo::platform {
class AppLifecycle;
}

namespace trivalo::auth {

// The device's region gives the calling code, shown as a fixed prefix, and the national part is
// checked against the lengths that country's numbering plan allows. Only when the device names no
// region does the person choose the country from the same table.

// "+55" for "BR" (any letter case); none for a region outside the table.
std::optional<QString> callingCodeForRegion(const QString& region);
// The number of regions the table knows, and of calling codes with a row of possible national
// lengths (for tests of the tables themselves).
int regionTableSize();
int callingCodeLengthRows();

// One country a person can choose for the phone field.
struct PhoneCountry {
    QString region;  // "BR"
    QString label;   // "Brasil (+55)"
    friend bool operator==(const PhoneCountry&, const PhoneCountry&) = default;
};
// Every region of the table, named in the interface language and sorted by that name.
std::vector<PhoneCountry> phoneCountries(bool english);

int maxNationalPhoneDigits(const QString& callingCode);
bool isPossibleNationalPhoneLength(const QString& callingCode, int nationalLength);

// The international number for a calling code and what the user typed, or an empty text when
// it cannot be formed (nothing typed, no code, or a typed "+" number under another code).
QString mobileLoginNumber(const QString& callingCode, const QString& typed);

// One edit of the phone field as the input filter sees it.
struct PhoneEdit {
    QString text;
    int cursor = 0;
};

// The value the field keeps after an edit from `oldText` to `edited`: none when the edit is
// refused (the old value stays), else the accepted value, with a pasted calling code cut off.
std::optional<PhoneEdit> filterPhoneEdit(const QString& oldText, const PhoneEdit& edited,
                                         const QString& callingCode);

// What a six-digit code field keeps of what was typed or pasted: its first six digits.
QString sixDigitCode(const QString& typed);

// The field's error text, or none when the number is valid.
std::optional<localization::UiPhrase> validateMobileLoginPhone(const QString& value, const QString& callingCode);

// Reads the device's region code from the host ("br", "US"...), none when it has none. A
// PlatformException or MissingPluginException counts as none; other failures pass on.
using DeviceRegionReader = std::function<QCoro::Task<std::optional<QString>>()>;

// Keeps the device calling code current for a form: read at start, again whenever the app
// returns to the foreground, and on request. Only the newest read counts. The calling code is
// empty while unknown; `loading` is set while a read runs.
class PhoneRegionUpdates : public QObject {
    Q_OBJECT

public:
    PhoneRegionUpdates(DeviceRegionReader reader, platform::AppLifecycle* lifecycle,
                       QObject* parent = nullptr);

    const QString& callingCode() const { return _callingCode; }
    bool loading() const { return _loading; }
    // Starts a new read; an older read still running is then ignored.
    void refresh();

protected:
    // A change of the system locales may come with a new region.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void loadingChanged();
    // After the calling code changed.
    void callingCodeChanged();

private:
    QCoro::Task<void> read(uint64_t request);

    DeviceRegionReader _reader;
    QString _callingCode;
    bool _loading = true;
    uint64_t _requests = 0;
};

}  // namespace trivalo::auth
