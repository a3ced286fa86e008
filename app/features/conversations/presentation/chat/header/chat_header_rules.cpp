/*
 * Holds stateless rules that work only on their arguments. directTargetUserId() goes through
 * peerContact(), so both name the same person, and isCompact() and toolbarHeight() share one test
 * for crowded text.
 */
#include "features/conversations/presentation/chat/header/chat_header_rules.h"

#include <QRegularExpression>
#include <QStringList>

namespace trivalo::conversations::chat_header {

namespace {

// 14 px text may grow up to 16.8 px (a scale of 1.2) before the bar changes its layout.
constexpr double kBaseTextSize = 14.0;
constexpr double kCrowdedTextSize = 16.8;
constexpr double kNarrowWidth = 360.0;

// A scale of 1.3 gives 18.2, which is above the limit and so crowded; a scale of 1.0 gives 14 and
// is not.
bool textIsCrowded(double textScale) { return kBaseTextSize * textScale > kCrowdedTextSize; }

QString firstCharacter(const QString& word) {
    if (word.size() >= 2 && word.at(0).isHighSurrogate() && word.at(1).isLowSurrogate()) return word.left(2);
    return word.left(1);
}

}  // namespace

QString monogram(const QString& title) {
    // Splitting on runs of whitespace means that "ana  maria souza" yields three words, of which
    // the first two give "AM".
    const QStringList words = title.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QString letters;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i) letters += firstCharacter(words.at(i)).toUpper();
    return letters.isEmpty() ? QStringLiteral("\u2022") : letters;
}

std::optional<Contact> peerContact(const QList<Contact>& members, const std::optional<QString>& currentUserId) {
    for (const Contact& member : members) {
        if (member.id.isEmpty()) continue;
        // Without a current user id nobody is excluded, and the first member with an id is
        // returned.
        if (currentUserId && member.id == *currentUserId) continue;
        return member;
    }
    return std::nullopt;
}

std::optional<QString> directTargetUserId(const QList<Contact>& members, const std::optional<QString>& currentUserId) {
    if (const std::optional<Contact> peer = peerContact(members, currentUserId)) return peer->id;
    return std::nullopt;
}

std::optional<QString> personalTitle(const PersonalTitleInputs& inputs) {
    if (!inputs.liveIsPageIdentity) return std::nullopt;
    // Falls back to the conversation the page was given when the displayed one is not the user's
    // own. personalHeaderFor() still decides whether there is a title at all.
    const Conversation& own = inputs.displayed.isSelfFor(inputs.currentUserId) ? inputs.displayed : inputs.given;
    return own.personalHeaderFor(inputs.currentUserId, inputs.displayName, inputs.username);
}

bool isCompact(double width, double textScale) { return width < kNarrowWidth || textIsCrowded(textScale); }

// At a scale of 1.5 the height is 48 * 1.5 + 16 = 88. At 1.0 the formula would also give 64, but
// the fixed height holds until the text is crowded, so the bar then steps up to a little over
// 73.6.
double toolbarHeight(double textScale) { return textIsCrowded(textScale) ? 48.0 * textScale + 16.0 : 64.0; }

}  // namespace trivalo::conversations::chat_header
