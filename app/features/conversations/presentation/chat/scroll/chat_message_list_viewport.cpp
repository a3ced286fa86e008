/*
 * Drives a QML ListView by property and method name, turning contentY into offsets counted from
 * the top of the content. Changes of contentY, by the user or by a move made here, go back to the
 * scroller if one is set, and it may read positions or start another move in response. One
 * animation is held at a time: a jump, a new animation or a change of list or scroller ends it
 * first, and its callback gets false. Rows are looked up in the model, so unbuilt ones have an
 * index too, but only built delegates have geometry.
 */
#include "features/conversations/presentation/chat/scroll/chat_message_list_viewport.h"

#include "core/async/clock.h"
#include "core/async/scheduler.h"
#include "features/conversations/presentation/chat/scroll/chat_message_scroller.h"

#include <QAbstractItemModel>
#include <QMetaObject>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <utility>

namespace trivalo::conversations {

struct ChatMessageListViewport::Animation {
    // The scroller's clock, kept here: the scroller may go before the list does.
    async::Clock* clock = nullptr;
    double from = 0;
    double to = 0;
    qint64 startedMs = 0;
    std::chrono::milliseconds duration{0};
    QEasingCurve curve;
    // Runs at most once: the struct is moved out of _animation before this is called.
    std::function<void(bool)> done;
    std::unique_ptr<async::Timer> steps;
    std::unique_ptr<async::Timer> end;
};

namespace {

// OutCubic covers 1 - (1 - t)^3 of the way, so at half the time 0.875 of the distance is done.
QEasingCurve easingFor(ChatScrollCurve curve) {
    if (curve == ChatScrollCurve::easeOutCubic) return QEasingCurve(QEasingCurve::OutCubic);
    // The usual "ease out": a cubic Bézier through (0.58, 1).
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return easeOut;
}

}  // namespace

ChatMessageListViewport::ChatMessageListViewport(QObject* parent) : QObject(parent) {}

ChatMessageListViewport::~ChatMessageListViewport() {
    // The scroller must not reach a viewport that is gone; a running move ends unfinished.
    if (_scroller && _scroller->viewport() == this) _scroller->setViewport(nullptr);
    // Comes after the detach, so a callback that looks at the scroller's viewport no longer finds
    // this one.
    endAnimation(false);
}

void ChatMessageListViewport::setList(QQuickItem* list) {
    if (_list == list) return;
    // The running move belongs to the old list, so it ends before _list changes; otherwise its
    // next step would shift the new list to the old one's offsets.
    endAnimation(false);
    if (_list) disconnect(_list, nullptr, this, nullptr);
    _list = list;
    // Connected by name because QQuickItem itself has no contentYChanged signal; the flickable's
    // C++ class is not public Qt API.
    if (_list) connect(_list, SIGNAL(contentYChanged()), this, SLOT(onContentYChanged()));
    emit listChanged();
}

ChatMessageScroller* ChatMessageListViewport::scroller() const { return _scroller.data(); }

void ChatMessageListViewport::setScroller(ChatMessageScroller* scroller) {
    if (_scroller == scroller) return;
    endAnimation(false);
    // Another viewport may have registered with the old scroller since, and that registration must
    // stay.
    if (_scroller && _scroller->viewport() == this) _scroller->setViewport(nullptr);
    _scroller = scroller;
    if (_scroller) _scroller->setViewport(this);
    emit scrollerChanged();
}

void ChatMessageListViewport::setIdentityRole(const QString& role) {
    if (_identityRole == role) return;
    _identityRole = role;
    emit identityRoleChanged();
}

void ChatMessageListViewport::onContentYChanged() {
    // A slot: nothing the page's sources throw may unwind into the list.
    if (_scroller) async::runGuarded([this] { _scroller->handleMessageScroll(); }, "chat list scroll");
}

// Gives 0 without a list, and also for a property the list does not have, since an invalid
// QVariant converts to 0.
double ChatMessageListViewport::number(const char* name) const {
    return _list ? _list->property(name).toDouble() : 0;
}

// A hidden list (the chat shows its empty state, its loading or its error instead) has no
// position the user sees: paging or moving it would act on rows nobody looks at, and an empty
// window read again would page older for nothing.
bool ChatMessageListViewport::isAttached() const { return _list && _list->window() && _list->isVisible(); }

bool ChatMessageListViewport::hasContentExtents() const { return isAttached() && _list->height() > 0; }

// The ListView counts its content from originY, which moves as rows above are built and measured.
double ChatMessageListViewport::offset() const { return number("contentY") - number("originY"); }

double ChatMessageListViewport::maxExtent() const {
    if (!_list) return 0;
    // Content shorter than the view cannot scroll: a height of 300 in a view of 500 gives 0, while
    // 1800 gives 1300.
    return std::max(0.0, number("contentHeight") - _list->height());
}

double ChatMessageListViewport::viewportHeight() const { return _list ? _list->height() : 0; }

bool ChatMessageListViewport::isUserScrolling() const {
    return _list && (_list->property("dragging").toBool() || _list->property("flicking").toBool());
}

// The inverse of offset(): with originY at -200, an offset of 50 becomes contentY -150. A NaN
// offset is dropped. Setting contentY can call the scroller before this returns, so callers must
// expect state to change across it.
void ChatMessageListViewport::setContentOffset(double offset) {
    if (!_list || std::isnan(offset)) return;
    _list->setProperty("contentY", number("originY") + offset);
}

void ChatMessageListViewport::jumpTo(double offset) {
    // A step timer left running would overwrite the new position on its next tick.
    endAnimation(false);
    setContentOffset(offset);
}

void ChatMessageListViewport::jumpToItem(int index, double top) {
    endAnimation(false);
    if (!_list || index < 0 || index >= count()) return;
    // The list builds the row there, and only then can it be measured to the pixel.
    constexpr int beginning = 0;
    QMetaObject::invokeMethod(_list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, beginning));
    QQuickItem* item = itemAtIndex(index);
    if (!item) return;
    // How far the row's top now is from the visible top. With offset 900, the row at 0 and a
    // wanted top of 40, the new offset is 860, which leaves the row 40 lower. Near either end the
    // clamp wins and the row lands elsewhere.
    const double current = item->y() - number("contentY");
    setContentOffset(std::clamp(offset() + (current - top), 0.0, maxExtent()));
}

void ChatMessageListViewport::animateTo(double offset, std::chrono::milliseconds duration, ChatScrollCurve curve,
                                        std::function<void(bool finished)> done) {
    endAnimation(false);
    // The scroller supplies the clock, so without one the move is made at once. The callback then
    // runs before animateTo returns, with false only when there is no list.
    if (!_list || !_scroller || duration.count() <= 0) {
        setContentOffset(offset);
        if (done) done(_list != nullptr);
        return;
    }
    auto animation = std::make_unique<Animation>();
    async::Clock& clock = _scroller->clock();
    animation->clock = &clock;
    animation->from = this->offset();
    animation->to = offset;
    // Steps work from the time passed since this start, so a late tick skips ahead instead of
    // stretching the move.
    animation->startedMs = clock.now().toMSecsSinceEpoch();
    animation->duration = duration;
    animation->curve = easingFor(curve);
    animation->done = std::move(done);
    _animation = std::move(animation);
    _animation->steps = clock.createPeriodicTimer(kAnimationStep, [this] { stepAnimation(); });
    // The last periodic step may fall short of the full duration, so this timer sets the exact
    // target itself.
    _animation->end = clock.createTimer(duration, [this] {
        if (!_animation) return;
        const double target = _animation->to;
        // Detach first: setting the last offset reports a scroll that may start another move.
        std::unique_ptr<Animation> finished = std::move(_animation);
        finished->steps.reset();
        setContentOffset(target);
        if (finished->done) finished->done(true);
    });
}

void ChatMessageListViewport::stepAnimation() {
    if (!_animation) return;
    // The user's drag or flick wins over the animation, and the callback learns that the end was
    // not reached.
    if (!_list || isUserScrolling()) return endAnimation(false);
    const qint64 elapsed = _animation->clock->now().toMSecsSinceEpoch() - _animation->startedMs;
    // With a duration of 200 ms, 50 ms elapsed gives 0.25. The division is sound because animateTo
    // never starts an animation with a duration of zero or less.
    const double t = std::clamp(double(elapsed) / double(_animation->duration.count()), 0.0, 1.0);
    const double progress = _animation->curve.valueForProgress(t);
    // Keep this last: the scroll it reports may end or replace _animation.
    setContentOffset(_animation->from + (_animation->to - _animation->from) * progress);
}

// Emptying _animation before the callback lets the callback start a new move, and makes a nested
// call return at the first check.
void ChatMessageListViewport::endAnimation(bool finished) {
    if (!_animation) return;
    std::unique_ptr<Animation> ended = std::move(_animation);
    ended->steps.reset();
    ended->end.reset();
    if (ended->done) ended->done(finished);
}

int ChatMessageListViewport::count() const { return _list ? _list->property("count").toInt() : 0; }

// Null means the row has no delegate at the moment, or the index is negative, as when indexOf
// finds nothing; builtItem relies on that.
QQuickItem* ChatMessageListViewport::itemAtIndex(int index) const {
    QQuickItem* item = nullptr;
    if (!_list || index < 0) return nullptr;
    QMetaObject::invokeMethod(_list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
}

QString ChatMessageListViewport::identityAt(int index) const {
    if (!_list) return {};
    auto* model = qobject_cast<QAbstractItemModel*>(_list->property("model").value<QObject*>());
    if (!model) return {};
    // roleNames maps role numbers to names, so this is a reverse lookup; -1 means the model has no
    // such role and the row counts as having no identity.
    const int role = model->roleNames().key(_identityRole.toUtf8(), -1);
    if (role < 0) return {};
    return model->data(model->index(index, 0), role).toString();
}

int ChatMessageListViewport::indexOf(const QString& identity) const {
    // Rows such as the loader have an empty identity, so searching for an empty one would wrongly
    // match them.
    if (!_list || identity.isEmpty()) return -1;
    auto* model = qobject_cast<QAbstractItemModel*>(_list->property("model").value<QObject*>());
    if (!model) return -1;
    const int role = model->roleNames().key(_identityRole.toUtf8(), -1);
    if (role < 0) return -1;
    const int rows = model->rowCount();
    // Walks the model from the top, so the cost grows with the row count, and the first row wins
    // if an identity occurs twice.
    for (int row = 0; row < rows; ++row) {
        if (model->data(model->index(row, 0), role).toString() == identity) return row;
    }
    return -1;
}

ChatListItemGeometry ChatMessageListViewport::geometryOf(int index, const QQuickItem& item) const {
    // Delegates sit in the content's coordinates, the same ones contentY is measured in.
    return ChatListItemGeometry{identityAt(index), index, item.y() - number("contentY"), item.height()};
}

std::optional<ChatListItemGeometry> ChatMessageListViewport::builtItem(const QString& identity) const {
    const int index = indexOf(identity);
    QQuickItem* item = itemAtIndex(index);
    if (!item) return std::nullopt;
    return geometryOf(index, *item);
}

std::vector<ChatListItemGeometry> ChatMessageListViewport::builtItems() const {
    std::vector<ChatListItemGeometry> found;
    if (!_list) return found;
    const int total = count();
    // Built delegates are one run around the visible area: start from a row on screen and widen.
    int seed = -1;
    const double contentY = number("contentY");
    // Tries the middle, then just inside the top and bottom edges, since a point in a gap between
    // rows or past the content has no index.
    for (double y : {contentY + _list->height() / 2, contentY + 1, contentY + _list->height() - 1}) {
        int index = -1;
        QMetaObject::invokeMethod(_list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, _list->width() / 2),
                                  Q_ARG(qreal, y));
        if (index >= 0 && itemAtIndex(index)) {
            seed = index;
            break;
        }
    }
    // No probe hit a built row, so look for the first one from the start of the list.
    if (seed < 0) {
        for (int index = 0; index < total && seed < 0; ++index) {
            if (itemAtIndex(index)) seed = index;
        }
    }
    if (seed < 0) return found;
    int first = seed;
    while (first > 0 && itemAtIndex(first - 1)) --first;
    int last = seed;
    while (last + 1 < total && itemAtIndex(last + 1)) ++last;
    found.reserve(std::size_t(last - first + 1));
    // The dereference relies on the widening above, which found a delegate for each index from
    // first to last.
    for (int index = first; index <= last; ++index) found.push_back(geometryOf(index, *itemAtIndex(index)));
    return found;
}

}  // namespace trivalo::conversations
