#pragma once

#include "core/models/id_list_model.h"
#include "features/conversations/presentation/chat/visuals/chat_emoji_catalogue.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace trivalo::conversations {

// The family the app bundles for emoji.
inline constexpr char chatBundledEmojiFamily[] = "Noto Color Emoji";

// The family every emoji glyph of the chat is drawn in, given the families the font database
// knows: the bundled one, else a colour emoji family of the system, else none (the toolkit's own
// fallback then picks a face per character).
QString chatEmojiFontFamily(const QStringList& knownFamilies);

// The pixel size of a glyph asked for at `size` points: the app's text scale applies, as it does
// to every text, so emoji keep their size next to the words around them.
double chatReactionGlyphPixelSize(double size, double textScale);

// What QML reads as `ChatEmoji`: the emoji family and the catalogue as a list (ids are the emoji
// texts; roles `emoji` and `name`).
class ChatEmoji : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(trivalo::models::IdListModel* catalogue READ catalogue CONSTANT)

public:
    explicit ChatEmoji(QObject* parent = nullptr);
    ~ChatEmoji() override;

    QString fontFamily() const { return _fontFamily; }
    models::IdListModel* catalogue() const { return _catalogue.get(); }

private:
    QString _fontFamily;
    std::unique_ptr<models::IdListModelOf<ChatEmojiEntry>> _catalogue;
};

}  // namespace trivalo::conversations
