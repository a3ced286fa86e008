/*
 * Turns the quality catalogue of one media path into sheet rows and delivers a single answer. Two
 * subscriptions write into one cached catalogue state, and show() derives the rows, the status and
 * the retry flag from it after each change. The choose methods and dismiss() end in close(), which
 * drops the subscriptions before completing the answer.
 */
#include "shared/media/presentation/options/video_options_model.h"

#include "core/state/provider_container.h"
#include "shared/media/data/qualities/video_quality_catalog.h"

namespace trivalo::media {

namespace {

// A height of 720 gives "720" and no height gives "original", so ids stay distinct as long as the
// heights do.
QString optionId(const VideoQualityOption& option) {
    return option.height ? QString::number(*option.height) : QStringLiteral("original");
}

}  // namespace

VideoOptionsModel::VideoOptionsModel(state::ProviderContainer* session, QString mediaPath, std::optional<int> quality,
                                     bool fill, bool muted, QObject* parent)
    : QObject(parent),
      _session(session),
      _mediaPath(std::move(mediaPath)),
      _quality(quality),
      _fill(fill),
      _muted(muted),
      _qualities(std::make_unique<models::IdListModelOf<VideoQualityOption>>(
          optionId,
          std::vector<models::IdListModelOf<VideoQualityOption>::Role>{
              {"optionId", [](const VideoQualityOption& option) { return QVariant(optionId(option)); }},
              {"height", [](const VideoQualityOption& option) { return QVariant(option.height.value_or(0)); }},
              {"selected", [](const VideoQualityOption& option) { return QVariant(option.selected); }},
          })) {
    try {
        if (!_session) throw std::runtime_error("no session");
        _heights = _session->listen(
            trivaloVideoQualitiesProvider(_mediaPath),
            [this](const std::optional<VideoQualities>&, const VideoQualities& next) {
                _catalogue.loading = next.loading();
                _catalogue.heights = next.heights.value_or(QList<int>());
                _catalogue.failed = next.error.has_value();
                show();
            },
            true);
        _preparing = _session->listen(
            trivaloVideoQualitiesPreparingProvider(_mediaPath),
            [this](const std::optional<bool>&, const bool& next) {
                _catalogue.preparing = next;
                show();
            },
            true);
    } catch (...) {
        // Nobody is signed in (or the session is closing): there is no catalogue to ask.
        _heights.close();
        // The first subscription may already be held when the second one throws, so both are
        // closed before the failed state replaces whatever was received.
        _preparing.close();
        _catalogue = Catalogue{false, {}, true, false};
    }
    show();
}

VideoOptionsModel::~VideoOptionsModel() {
    _heights.close();
    _preparing.close();
    // Whoever awaits choice() gets an empty answer if the model is destroyed while still open.
    if (!_choice.isCompleted()) _choice.complete(std::nullopt);
}

void VideoOptionsModel::show() {
    std::vector<VideoQualityOption> options{{std::nullopt, !_quality}};
    // With heights 480 and 720 and a quality of 720, the rows are original, 480 and 720, with only
    // the last selected. An empty quality equals no height and selects the original; a quality
    // missing from the catalogue leaves every row unselected.
    for (const int height : _catalogue.heights) options.push_back({height, _quality == height});
    _qualities->setItems(std::move(options));
    // Preparing wins when both flags are set.
    const Status status = _catalogue.preparing ? Status::Preparing
                          : _catalogue.loading ? Status::Checking
                                               : Status::None;
    if (status != _status) {
        _status = status;
        emit statusChanged();
    }
    if (_catalogue.failed != _retryShown) {
        _retryShown = _catalogue.failed;
        emit retryShownChanged();
    }
}

void VideoOptionsModel::chooseFit() { close(VideoChoice{VideoSetting::fit, std::nullopt}); }

void VideoOptionsModel::chooseMute() { close(VideoChoice{VideoSetting::mute, std::nullopt}); }

void VideoOptionsModel::chooseQuality(int height) {
    // The height role reports the original as 0, so 0 is mapped back to an empty height here and
    // skips the lookup below.
    if (height == 0) {
        close(VideoChoice{VideoSetting::quality, std::nullopt});
        return;
    }
    const auto& options = _qualities->items();
    const bool offered = std::any_of(options.begin(), options.end(),
                                     [height](const VideoQualityOption& option) { return option.height == height; });
    // A height that is no longer among the rows is ignored and the sheet stays open, since the
    // catalogue can change while it is shown.
    if (offered) close(VideoChoice{VideoSetting::quality, height});
}

void VideoOptionsModel::retry() {
    if (!open() || !_session || !_heights.isActive()) return;
    retryTrivaloVideoQualities(*_session, _mediaPath);
}

void VideoOptionsModel::dismiss() { close(std::nullopt); }

void VideoOptionsModel::close(std::optional<VideoChoice> choice) {
    // The first answer wins; a second tap or a late dismiss() returns here, so the completer is
    // not completed twice.
    if (_choice.isCompleted()) return;
    // The catalogue is only wanted while the sheet is open: letting go stops its repolling.
    _heights.close();
    _preparing.close();
    // Completing comes before the signal because open() is read from the completer: handlers of
    // openChanged must already see false.
    _choice.complete(std::move(choice));
    emit openChanged();
}

}  // namespace trivalo::media
