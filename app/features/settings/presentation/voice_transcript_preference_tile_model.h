#pragma once

#include "core/localization/voice_transcript_preference.h"
#include "core/models/property_changes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace trivalo::conversations {
class VoiceTranscriptAccount;
}

namespace trivalo::settings {

// The setting of how the signed-in account's received voice notes are transcribed: a row with the
// mode in force (or why none can be chosen), and the sheet that picks another. A pick made for
// one account is never stored for the next.
class VoiceTranscriptPreferenceTileModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings pages")
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    Q_PROPERTY(bool sheetOpen READ sheetOpen NOTIFY sheetOpenChanged)
    // The sheet: the server offers transcripts (else the unavailable line shows and `automatic`
    // cannot be picked), and the mode in force ("automatic", "manual", "never" or "").
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(QString privacyText READ privacyText NOTIFY privacyTextChanged)
    Q_PROPERTY(QString unavailableText READ unavailableText NOTIFY unavailableTextChanged)
    Q_PROPERTY(QString automaticLabel READ automaticLabel NOTIFY automaticLabelChanged)
    Q_PROPERTY(QString automaticSubtitle READ automaticSubtitle NOTIFY automaticSubtitleChanged)
    Q_PROPERTY(QString manualLabel READ manualLabel NOTIFY manualLabelChanged)
    Q_PROPERTY(QString neverLabel READ neverLabel NOTIFY neverLabelChanged)

public:
    // `notify` shows a failure's notice.
    VoiceTranscriptPreferenceTileModel(conversations::VoiceTranscriptAccount& account,
                                       std::function<void(const QString&)> notify, QObject* parent = nullptr);
    ~VoiceTranscriptPreferenceTileModel() override;

    // The row: nothing until the mode is restored; asks the server again unless it said yes, then
    // opens the sheet.
    Q_INVOKABLE void tap();
    // The sheet closes with `mode` ("automatic", "manual" or "never"), or with nothing.
    Q_INVOKABLE void pick(const QString& mode);
    Q_INVOKABLE void dismiss();
    // The row is on screen (or no longer): the server's answer is held only while it is.
    Q_INVOKABLE void setShown(bool shown);

    QString title() const;
    QString subtitle() const;
    bool sheetOpen() const { return _sheetOpen; }
    bool available() const;
    QString mode() const;
    QString privacyText() const;
    QString unavailableText() const;
    QString automaticLabel() const;
    QString automaticSubtitle() const;
    QString manualLabel() const;
    QString neverLabel() const;

signals:
    void titleChanged();
    void subtitleChanged();
    void sheetOpenChanged();
    void availableChanged();
    void modeChanged();
    void privacyTextChanged();
    void unavailableTextChanged();
    void automaticLabelChanged();
    void automaticSubtitleChanged();
    void manualLabelChanged();
    void neverLabelChanged();

private:
    static QCoro::Task<void> store(QPointer<VoiceTranscriptPreferenceTileModel> self,
                                   localization::VoiceTranscriptMode mode);

    QPointer<conversations::VoiceTranscriptAccount> _account;
    std::function<void(const QString&)> _notify;
    bool _sheetOpen = false;
    const void* _sheetHolder = nullptr;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::settings
