#pragma once

#include "core/models/property_changes.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace trivalo::conversations {

// "0:05", "1:01", "12:30": whole minutes (not padded), ":", the seconds padded to two digits.
// With `roundUp` a started second counts as a whole one, so a note never shows shorter than it is.
QString voiceNoteTimeText(std::int64_t ms, bool roundUp);

// The speed button's label: "1×", "1,5×", "2×" (in every language).
QString voiceNoteRateLabel(double rate);

// The texts of the player row for a note of `totalMs` whose slider stands at `valueMs`.
struct VoiceNoteTimes {
    QString total;
    QString elapsed;
    // What the row shows: the elapsed and the total once the note was started, the total alone before.
    QString shown;

    friend bool operator==(const VoiceNoteTimes&, const VoiceNoteTimes&) = default;
};
VoiceNoteTimes voiceNoteTimes(std::int64_t totalMs, std::int64_t valueMs, bool playing);

// The 12 px labels of the row have grown past 18 px: the row's bottom line and the bubble's width
// make room for them.
inline bool voiceNoteLargeText(double textScale) { return 12 * textScale > 18; }

// What the player row of one voice note shows, from the values it is given: whether its buttons
// and slider take input, where the slider stands (the finger's place while the user drags it) and
// the time texts. The row itself holds no playback: it reports a tap, a seek or a speed change.
class InlineVoiceNoteControlsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Inputs.
    Q_PROPERTY(QString noteId READ noteId WRITE setNoteId NOTIFY noteIdChanged)
    Q_PROPERTY(double positionMs READ positionMs WRITE setPositionMs NOTIFY positionMsChanged)
    Q_PROPERTY(double durationMs READ durationMs WRITE setDurationMs NOTIFY durationMsChanged)
    Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY playingChanged)
    Q_PROPERTY(bool preparing READ preparing WRITE setPreparing NOTIFY preparingChanged)
    Q_PROPERTY(bool canSeek READ canSeek WRITE setCanSeek NOTIFY canSeekChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)
    Q_PROPERTY(double rate READ rate WRITE setRate NOTIFY rateChanged)
    // Derived.
    Q_PROPERTY(QString rateLabel READ rateLabel NOTIFY rateLabelChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool seekEnabled READ seekEnabled NOTIFY seekEnabledChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    Q_PROPERTY(double sliderMaximum READ sliderMaximum NOTIFY sliderMaximumChanged)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY sliderValueChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY totalTextChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged)
    Q_PROPERTY(QString shownText READ shownText NOTIFY shownTextChanged)
    // What a screen reader says of the slider: "0:01 de 0:05" ("0:01 of 0:05" in English).
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY accessibleValueChanged)
    Q_PROPERTY(bool largeText READ largeText NOTIFY largeTextChanged)
    // Where the bottom line starts (from the start edge) and the space above it.
    Q_PROPERTY(double bottomLineInset READ bottomLineInset NOTIFY bottomLineInsetChanged)
    Q_PROPERTY(double bottomLineSpacing READ bottomLineSpacing NOTIFY bottomLineSpacingChanged)

public:
    explicit InlineVoiceNoteControlsModel(QObject* parent = nullptr);

    QString noteId() const { return _noteId; }
    void setNoteId(const QString& noteId);
    double positionMs() const { return _positionMs; }
    void setPositionMs(double positionMs);
    double durationMs() const { return _durationMs; }
    void setDurationMs(double durationMs);
    bool playing() const { return _playing; }
    void setPlaying(bool playing);
    bool preparing() const { return _preparing; }
    void setPreparing(bool preparing);
    bool canSeek() const { return _canSeek; }
    void setCanSeek(bool canSeek);
    double textScale() const { return _textScale; }
    void setTextScale(double textScale);
    double rate() const { return _rate; }
    void setRate(double rate);
    QString rateLabel() const { return voiceNoteRateLabel(_rate); }

    std::int64_t totalMs() const;
    bool empty() const { return totalMs() < 1; }
    bool enabled() const { return !_preparing && !empty(); }
    bool seekEnabled() const { return enabled() && _canSeek; }
    bool dragging() const { return _dragValue.has_value(); }
    double sliderMaximum() const { return empty() ? 1 : double(totalMs()); }
    double sliderValue() const;
    QString totalText() const { return times().total; }
    QString elapsedText() const { return times().elapsed; }
    QString shownText() const { return times().shown; }
    QString accessibleValue() const;
    bool largeText() const { return voiceNoteLargeText(_textScale); }
    double bottomLineInset() const { return largeText() ? 4 : 51; }
    double bottomLineSpacing() const { return largeText() ? 23 : 16; }

    // The finger moved the slider to `valueMs`; ignored unless the note can be sought now.
    Q_INVOKABLE void drag(double valueMs);
    // The finger let go: the position to seek to in whole milliseconds, or -1 when the drag no
    // longer applies (the note is being prepared, cannot be sought, or nothing was dragged).
    Q_INVOKABLE double endDrag();

signals:
    void noteIdChanged();
    void positionMsChanged();
    void durationMsChanged();
    void playingChanged();
    void preparingChanged();
    void canSeekChanged();
    void textScaleChanged();
    void rateChanged();
    void rateLabelChanged();
    void emptyChanged();
    void enabledChanged();
    void seekEnabledChanged();
    void draggingChanged();
    void sliderMaximumChanged();
    void sliderValueChanged();
    void totalTextChanged();
    void elapsedTextChanged();
    void shownTextChanged();
    void accessibleValueChanged();
    void largeTextChanged();
    void bottomLineInsetChanged();
    void bottomLineSpacingChanged();

private:
    VoiceNoteTimes times() const;
    // A drag survives new inputs only while they still describe the same note, not being prepared.
    void inputsChanged(bool sameNote);

    QString _noteId;
    double _positionMs = 0;
    double _durationMs = 0;
    bool _playing = false;
    bool _preparing = false;
    bool _canSeek = true;
    double _textScale = 1;
    double _rate = 1;
    std::optional<double> _dragValue;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
