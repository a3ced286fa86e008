/*
 * Defines the chat colours as a value type that QML can read. of() fills it from the theme's
 * colours, and the views read single colours through the properties, which map straight to the
 * fields.
 */
#pragma once

#include "core/theme/trivalo_chat_colors.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace trivalo::theme {

// The chat palette as the chat's views read it from `Theme.chatColors`: the theme's
// TrivaloChatColors, field by field in the same order, under the names the chat's views use.
struct ChatPaletteColors {
  // A gadget has no signals, so a view sees new colours only when the property holding the whole
  // value changes.
  Q_GADGET
  QML_VALUE_TYPE(chatPaletteColors)
  Q_PROPERTY(QColor background MEMBER background)
  Q_PROPERTY(QColor headerBackground MEMBER headerBackground)
  Q_PROPERTY(QColor ownBubble MEMBER ownBubble)
  Q_PROPERTY(QColor ownBubbleBorder MEMBER ownBubbleBorder)
  Q_PROPERTY(QColor otherBubble MEMBER otherBubble)
  Q_PROPERTY(QColor otherBubbleBorder MEMBER otherBubbleBorder)
  Q_PROPERTY(QColor composerBackground MEMBER composerBackground)
  Q_PROPERTY(QColor composerBorder MEMBER composerBorder)
  Q_PROPERTY(QColor authorChip MEMBER authorChip)
  Q_PROPERTY(QColor authorText MEMBER authorText)
  Q_PROPERTY(QColor readReceipt MEMBER readReceipt)
  Q_PROPERTY(QColor ownText MEMBER ownText)
  Q_PROPERTY(QColor ownMuted MEMBER ownMuted)
  Q_PROPERTY(QColor otherText MEMBER otherText)
  Q_PROPERTY(QColor otherMuted MEMBER otherMuted)

 public:
  // A default-constructed QColor is invalid, so the fields hold no usable colour until of() sets
  // them. A new colour needs a field, a property and a line in of().
  QColor background;
  QColor headerBackground;
  QColor ownBubble;
  QColor ownBubbleBorder;
  QColor otherBubble;
  QColor otherBubbleBorder;
  QColor composerBackground;
  QColor composerBorder;
  QColor authorChip;
  QColor authorText;
  QColor readReceipt;
  QColor ownText;
  QColor ownMuted;
  QColor otherText;
  QColor otherMuted;

  static ChatPaletteColors of(const TrivaloChatColors& colors);

  // Compares field by field, so two palettes are equal only if every colour matches.
  friend bool operator==(const ChatPaletteColors&, const ChatPaletteColors&) = default;
};

}  // namespace trivalo::theme
