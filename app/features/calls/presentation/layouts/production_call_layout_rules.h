#pragma once

#include "core/models/property_changes.h"
#include "core/theme/trivalo_ui_palette.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::calls {

// ---- platform switches of the call chrome ------------------------------------------------------

// Phones draw their own call chrome (docks sized to the screen, the name block at the start).
bool usesNativeMobileCallChrome(theme::TargetPlatform platform);
// Phones and Windows float the chrome straight over the picture, without cards or pills.
bool usesFloatingCallChrome(theme::TargetPlatform platform);
bool usesVideoFloatingChrome(theme::TargetPlatform platform);

// The platform the call screens are drawn for right now: the shared theme's, Windows without one.
theme::TargetPlatform currentCallPlatform();

// The three switches as the call views bind to them, following the theme's platform.
class CallLayoutPlatform : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool nativeMobileChrome READ nativeMobileChrome NOTIFY nativeMobileChromeChanged)
    Q_PROPERTY(bool floatingChrome READ floatingChrome NOTIFY floatingChromeChanged)
    Q_PROPERTY(bool videoFloatingChrome READ videoFloatingChrome NOTIFY videoFloatingChromeChanged)

public:
    explicit CallLayoutPlatform(QObject* parent = nullptr);

    theme::TargetPlatform platform() const { return _platform; }
    bool nativeMobileChrome() const { return usesNativeMobileCallChrome(_platform); }
    bool floatingChrome() const { return usesFloatingCallChrome(_platform); }
    bool videoFloatingChrome() const { return usesVideoFloatingChrome(_platform); }

signals:
    void nativeMobileChromeChanged();
    void floatingChromeChanged();
    void videoFloatingChromeChanged();

private:
    theme::TargetPlatform _platform;
    models::PropertyChanges _changes{*this};
};

// ---- the arrangement ---------------------------------------------------------------------------

enum class ProductionCallArrangement { video, mobileVoice, desktopVoice };

ProductionCallArrangement chooseProductionCallArrangement(bool showsVideo, bool mobilePlatform);
// What this build draws for a chosen arrangement: the phone voice arrangement is never built
// here, so its case is drawn as the desktop voice arrangement.
ProductionCallArrangement drawnProductionCallArrangement(ProductionCallArrangement chosen);

// The desktop voice arrangement for the room it is given (an infinite height means unbounded).
struct AudioCallLayoutMetrics {
    bool compact = false;  // narrower than 520
    double sideMargin = 32;
    double topMargin = 36;
    double bottomMargin = 24;
    // The content is centred in at least this height, so it sits in the middle when it fits.
    double contentMinHeight = 0;
    double maxContentWidth = 680;
    double haloGap = 28;      // between the halo and the name
    double controlsGap = 48;  // before the controls
    friend bool operator==(const AudioCallLayoutMetrics&, const AudioCallLayoutMetrics&) = default;
};
AudioCallLayoutMetrics audioCallLayoutMetrics(double width, double height);

// The video arrangement of the platforms other than Windows.
struct VideoCallLayoutMetrics {
    bool wide = false;  // 900 or more
    double outerMargin = 0;
    double cornerRadius = 0;
    double bottomInset = 0;    // only phones keep the controls off the bottom edge
    double controlsWidth = 0;  // what the dock is given on phones
    friend bool operator==(const VideoCallLayoutMetrics&, const VideoCallLayoutMetrics&) = default;
};
VideoCallLayoutMetrics videoCallLayoutMetrics(double width, double height, theme::TargetPlatform platform);

// The video chrome may hide only on phones, and never while something in it needs to be seen
// or while the user navigates with assistive technology.
struct VideoChromeInputs {
    bool mobilePlatform = false;
    bool controlsRequired = false;
    bool accessibleNavigation = false;
    bool hasMediaNotice = false;
    bool hasNotice = false;
    bool hasProgress = false;
};
bool videoChromeMayHide(const VideoChromeInputs& inputs, theme::TargetPlatform platform);

// What the call layout view binds to: the arrangement, the measures of the voice and video
// arrangements for its size, and the video chrome's visibility, which only a tap on the stage
// changes and which comes back whenever it may no longer hide.
class ProductionCallLayoutModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showsVideo READ showsVideo WRITE setShowsVideo NOTIFY showsVideoChanged)
    Q_PROPERTY(bool mobilePlatform READ mobilePlatform WRITE setMobilePlatform NOTIFY mobilePlatformChanged)
    Q_PROPERTY(double layoutWidth READ layoutWidth WRITE setLayoutWidth NOTIFY layoutWidthChanged)
    Q_PROPERTY(double layoutHeight READ layoutHeight WRITE setLayoutHeight NOTIFY layoutHeightChanged)
    Q_PROPERTY(bool controlsRequired READ controlsRequired WRITE setControlsRequired NOTIFY controlsRequiredChanged)
    Q_PROPERTY(bool hasMediaNotice READ hasMediaNotice WRITE setHasMediaNotice NOTIFY hasMediaNoticeChanged)
    Q_PROPERTY(bool hasNotice READ hasNotice WRITE setHasNotice NOTIFY hasNoticeChanged)
    Q_PROPERTY(bool hasProgress READ hasProgress WRITE setHasProgress NOTIFY hasProgressChanged)
    Q_PROPERTY(bool accessibleNavigation READ accessibleNavigation WRITE setAccessibleNavigation NOTIFY
                   accessibleNavigationChanged)

    Q_PROPERTY(Arrangement arrangement READ arrangement NOTIFY arrangementChanged)
    Q_PROPERTY(Arrangement drawnArrangement READ drawnArrangement NOTIFY drawnArrangementChanged)
    Q_PROPERTY(bool compact READ compact NOTIFY compactChanged)
    Q_PROPERTY(double sideMargin READ sideMargin NOTIFY sideMarginChanged)
    Q_PROPERTY(double topMargin READ topMargin NOTIFY topMarginChanged)
    Q_PROPERTY(double bottomMargin READ bottomMargin NOTIFY bottomMarginChanged)
    Q_PROPERTY(double contentMinHeight READ contentMinHeight NOTIFY contentMinHeightChanged)
    Q_PROPERTY(double maxContentWidth READ maxContentWidth CONSTANT)
    Q_PROPERTY(double haloGap READ haloGap NOTIFY haloGapChanged)
    Q_PROPERTY(double controlsGap READ controlsGap NOTIFY controlsGapChanged)
    Q_PROPERTY(bool wideVideo READ wideVideo NOTIFY wideVideoChanged)
    Q_PROPERTY(double videoOuterMargin READ videoOuterMargin NOTIFY videoOuterMarginChanged)
    Q_PROPERTY(double videoCornerRadius READ videoCornerRadius NOTIFY videoCornerRadiusChanged)
    Q_PROPERTY(double videoBottomInset READ videoBottomInset NOTIFY videoBottomInsetChanged)
    Q_PROPERTY(double videoControlsWidth READ videoControlsWidth NOTIFY videoControlsWidthChanged)
    Q_PROPERTY(bool chromeMayHide READ chromeMayHide NOTIFY chromeMayHideChanged)
    Q_PROPERTY(bool chromeShown READ chromeShown NOTIFY chromeShownChanged)

public:
    enum class Arrangement { Video, MobileVoice, DesktopVoice };
    Q_ENUM(Arrangement)

    explicit ProductionCallLayoutModel(QObject* parent = nullptr);

    // Tests draw for another platform; the view follows the theme's.
    void setPlatform(theme::TargetPlatform platform);

    bool showsVideo() const { return _showsVideo; }
    void setShowsVideo(bool value);
    bool mobilePlatform() const { return _chrome.mobilePlatform; }
    void setMobilePlatform(bool value);
    double layoutWidth() const { return _width; }
    void setLayoutWidth(double value);
    double layoutHeight() const { return _height; }
    void setLayoutHeight(double value);
    bool controlsRequired() const { return _chrome.controlsRequired; }
    void setControlsRequired(bool value);
    bool hasMediaNotice() const { return _chrome.hasMediaNotice; }
    void setHasMediaNotice(bool value);
    bool hasNotice() const { return _chrome.hasNotice; }
    void setHasNotice(bool value);
    bool hasProgress() const { return _chrome.hasProgress; }
    void setHasProgress(bool value);
    bool accessibleNavigation() const { return _chrome.accessibleNavigation; }
    void setAccessibleNavigation(bool value);

    Arrangement arrangement() const;
    Arrangement drawnArrangement() const;
    bool compact() const { return audio().compact; }
    double sideMargin() const { return audio().sideMargin; }
    double topMargin() const { return audio().topMargin; }
    double bottomMargin() const { return audio().bottomMargin; }
    double contentMinHeight() const { return audio().contentMinHeight; }
    double maxContentWidth() const { return audio().maxContentWidth; }
    double haloGap() const { return audio().haloGap; }
    double controlsGap() const { return audio().controlsGap; }
    bool wideVideo() const { return video().wide; }
    double videoOuterMargin() const { return video().outerMargin; }
    double videoCornerRadius() const { return video().cornerRadius; }
    double videoBottomInset() const { return video().bottomInset; }
    double videoControlsWidth() const { return video().controlsWidth; }
    bool chromeMayHide() const { return videoChromeMayHide(_chrome, _platform); }
    bool chromeShown() const { return !chromeMayHide() || _chromeVisible; }

    // A tap on the stage: flips the chrome when it may hide, else does nothing.
    Q_INVOKABLE void toggleChrome();

signals:
    void showsVideoChanged();
    void mobilePlatformChanged();
    void layoutWidthChanged();
    void layoutHeightChanged();
    void controlsRequiredChanged();
    void hasMediaNoticeChanged();
    void hasNoticeChanged();
    void hasProgressChanged();
    void accessibleNavigationChanged();
    void arrangementChanged();
    void drawnArrangementChanged();
    void compactChanged();
    void sideMarginChanged();
    void topMarginChanged();
    void bottomMarginChanged();
    void contentMinHeightChanged();
    void haloGapChanged();
    void controlsGapChanged();
    void wideVideoChanged();
    void videoOuterMarginChanged();
    void videoCornerRadiusChanged();
    void videoBottomInsetChanged();
    void videoControlsWidthChanged();
    void chromeMayHideChanged();
    void chromeShownChanged();

private:
    AudioCallLayoutMetrics audio() const { return audioCallLayoutMetrics(_width, _height); }
    VideoCallLayoutMetrics video() const { return videoCallLayoutMetrics(_width, _height, _platform); }
    void changed();

    theme::TargetPlatform _platform;
    bool _showsVideo = false;
    double _width = 0;
    double _height = 0;
    VideoChromeInputs _chrome;
    bool _chromeVisible = true;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::calls
