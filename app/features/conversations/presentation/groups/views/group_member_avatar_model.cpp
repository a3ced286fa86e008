#include "features/conversations/presentation/groups/views/group_member_avatar_model.h"

#include "core/localization/ui_language.h"

#include <QTextBoundaryFinder>

#include <cstdint>

namespace trivalo::conversations {

using localization::translate;

namespace {

// FNV-1a over the parts, each ended by a unit no text holds: the revision lands in the avatar
// disk cache's keys, so it must come out the same in every run, which Qt's seeded hashes do not
// promise.
class StableHash {
public:
    void add(const QString& text) {
        for (const QChar unit : text) addUnit(unit.unicode());
        addUnit(0xFFFF);
    }
    void add(std::uint32_t value) {
        addUnit(value & 0xFFFF);
        addUnit(value >> 16);
    }
    int value() const { return static_cast<int>(_hash); }

private:
    void addUnit(std::uint32_t unit) {
        for (const std::uint32_t byte : {unit & 0xFF, unit >> 8}) {
            _hash ^= byte;
            _hash *= 16777619u;
        }
    }
    std::uint32_t _hash = 2166136261u;
};

}  // namespace

GroupMemberAvatarModel::GroupMemberAvatarModel(QObject* parent) : QObject(parent) { _changes.start(); }

GroupMemberAvatarModel::~GroupMemberAvatarModel() = default;

void GroupMemberAvatarModel::setName(const QString& name) {
    _name = name;
    _changes.publish();
}

void GroupMemberAvatarModel::setAvatarUrl(const QString& avatarUrl) {
    _avatarUrl = avatarUrl;
    _changes.publish();
}

void GroupMemberAvatarModel::setRevision(int revision) {
    _revision = revision;
    _changes.publish();
}

QString GroupMemberAvatarModel::shownName() const {
    const QString trimmed = _name.trimmed();
    return trimmed.isEmpty() ? translate(QStringLiteral("Participante")) : trimmed;
}

int GroupMemberAvatarModel::pictureRevision() const {
    // The name as given, not the shown one: "Participante" changes with the language, and a
    // change of language must not fetch the picture again.
    StableHash hash;
    hash.add(pictureUrl());
    hash.add(_name.trimmed());
    hash.add(static_cast<std::uint32_t>(_revision));
    return hash.value();
}

QString GroupMemberAvatarModel::monogram(const QString& text) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = graphemes.toNextBoundary();
    return (end > 0 ? text.left(end) : text).toUpper();
}

QString GroupMemberAvatarModel::initial() const { return monogram(shownName()); }

QString GroupMemberAvatarModel::accessibleName() const {
    const QString text = showsPicture() ? QStringLiteral("Avatar de %1") : QStringLiteral("Monograma de %1");
    return translate(text).arg(shownName());
}

}  // namespace trivalo::conversations
