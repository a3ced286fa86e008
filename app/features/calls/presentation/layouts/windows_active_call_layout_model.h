#pragma once

#include "core/models/property_changes.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::calls {

// The Windows accepted-call layout's measures for the room it is given.
struct WindowsActiveCallMetrics {
    bool narrow = false;       // under 470 wide
    bool shortHeight = false;  // under 480 high
    double avatarDiameter = 128;
    double identityGap = 14;
    double footerMaxHeight = 0;
    double footerSideMargin = 16;
    double footerVerticalMargin = 6;
    friend bool operator==(const WindowsActiveCallMetrics&, const WindowsActiveCallMetrics&) = default;
};
WindowsActiveCallMetrics windowsActiveCallMetrics(double width, double height, bool video);

// Whether the footer's controls show. They hide only when the user toggles them in the video
// arrangement, never by a timer, and come back when they become required (a notice, a media
// notice, a running operation, or screen sharing asking for them), when the arrangement turns to
// voice, or when another call's layout arrives.
class WindowsActiveCallLayoutModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showsVideo READ showsVideo WRITE setShowsVideo NOTIFY showsVideoChanged)
    // The production layout's key ("call-layout-" and the call id).
    Q_PROPERTY(QString layoutKey READ layoutKey WRITE setLayoutKey NOTIFY layoutKeyChanged)
    Q_PROPERTY(bool controlsRequired READ controlsRequired WRITE setControlsRequired NOTIFY controlsRequiredChanged)
    Q_PROPERTY(bool hasMediaNotice READ hasMediaNotice WRITE setHasMediaNotice NOTIFY hasMediaNoticeChanged)
    Q_PROPERTY(bool hasNotice READ hasNotice WRITE setHasNotice NOTIFY hasNoticeChanged)
    Q_PROPERTY(bool hasProgress READ hasProgress WRITE setHasProgress NOTIFY hasProgressChanged)
    Q_PROPERTY(double layoutWidth READ layoutWidth WRITE setLayoutWidth NOTIFY layoutWidthChanged)
    Q_PROPERTY(double layoutHeight READ layoutHeight WRITE setLayoutHeight NOTIFY layoutHeightChanged)

    Q_PROPERTY(bool required READ required NOTIFY requiredChanged)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY controlsVisibleChanged)
    Q_PROPERTY(bool controlsShown READ controlsShown NOTIFY controlsShownChanged)
    Q_PROPERTY(QString stageToggleLabel READ stageToggleLabel NOTIFY stageToggleLabelChanged)
    Q_PROPERTY(bool narrow READ narrow NOTIFY narrowChanged)
    Q_PROPERTY(bool shortHeight READ shortHeight NOTIFY shortHeightChanged)
    Q_PROPERTY(double avatarDiameter READ avatarDiameter NOTIFY avatarDiameterChanged)
    Q_PROPERTY(double identityGap READ identityGap NOTIFY identityGapChanged)
    Q_PROPERTY(double footerMaxHeight READ footerMaxHeight NOTIFY footerMaxHeightChanged)
    Q_PROPERTY(double footerSideMargin READ footerSideMargin NOTIFY footerSideMarginChanged)
    Q_PROPERTY(double footerVerticalMargin READ footerVerticalMargin NOTIFY footerVerticalMarginChanged)

public:
    explicit WindowsActiveCallLayoutModel(QObject* parent = nullptr);

    bool showsVideo() const { return _showsVideo; }
    void setShowsVideo(bool value);
    QString layoutKey() const { return _layoutKey; }
    void setLayoutKey(const QString& value);
    bool controlsRequired() const { return _controlsRequired; }
    void setControlsRequired(bool value);
    bool hasMediaNotice() const { return _hasMediaNotice; }
    void setHasMediaNotice(bool value);
    bool hasNotice() const { return _hasNotice; }
    void setHasNotice(bool value);
    bool hasProgress() const { return _hasProgress; }
    void setHasProgress(bool value);
    double layoutWidth() const { return _width; }
    void setLayoutWidth(double value);
    double layoutHeight() const { return _height; }
    void setLayoutHeight(double value);

    bool required() const { return _controlsRequired || _hasMediaNotice || _hasNotice || _hasProgress; }
    bool controlsVisible() const { return _controlsVisible; }
    // Always in voice; in video while visible or required.
    bool controlsShown() const { return !_showsVideo || _controlsVisible || required(); }
    // "Ocultar controles" while shown, "Mostrar controles" while hidden; empty while required,
    // when the stage offers no toggle at all.
    QString stageToggleLabel() const;
    bool narrow() const { return metrics().narrow; }
    bool shortHeight() const { return metrics().shortHeight; }
    double avatarDiameter() const { return metrics().avatarDiameter; }
    double identityGap() const { return metrics().identityGap; }
    double footerMaxHeight() const { return metrics().footerMaxHeight; }
    double footerSideMargin() const { return metrics().footerSideMargin; }
    double footerVerticalMargin() const { return metrics().footerVerticalMargin; }

    // A click on the stage, or Space or Enter on it: flips the controls unless they are required.
    Q_INVOKABLE void toggleControls();

signals:
    void showsVideoChanged();
    void layoutKeyChanged();
    void controlsRequiredChanged();
    void hasMediaNoticeChanged();
    void hasNoticeChanged();
    void hasProgressChanged();
    void layoutWidthChanged();
    void layoutHeightChanged();
    void requiredChanged();
    void controlsVisibleChanged();
    void controlsShownChanged();
    void stageToggleLabelChanged();
    void narrowChanged();
    void shortHeightChanged();
    void avatarDiameterChanged();
    void identityGapChanged();
    void footerMaxHeightChanged();
    void footerSideMarginChanged();
    void footerVerticalMarginChanged();

private:
    WindowsActiveCallMetrics metrics() const { return windowsActiveCallMetrics(_width, _height, _showsVideo); }
    // The layout was given again: the hidden state survives only the same call's video layout
    // with nothing required.
    void reconsider();

    bool _showsVideo = false;
    QString _layoutKey;
    QString _previousKey;
    bool _controlsRequired = false;
    bool _hasMediaNotice = false;
    bool _hasNotice = false;
    bool _hasProgress = false;
    double _width = 0;
    double _height = 0;
    bool _controlsVisible = true;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::calls
