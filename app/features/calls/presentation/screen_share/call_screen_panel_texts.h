#pragma once

#include "features/calls/presentation/screen_share/call_screen_panel_runtime.h"

#include <QString>

namespace trivalo::calls {

// The screen-share panel's and source dialog's texts, in the interface language.
namespace call_screen_texts {

QString failed();  // any operation started from the panel that failed
QString toolbarLabel();
QString toolbarTooltip();
QString stopToolbarLabel();
QString stopLabel(bool needsRetry, bool pending);
// The notice of a build; `own` is the panel's own failure text (empty: none).
QString notice(const CallScreenPanelFacts& facts, CallScreenPanelStatus status, const QString& own);
QString sourceSubtitle(CallScreenSourceKind kind);
QString audioNote(std::optional<CallScreenSourceKind> selected);

}  // namespace call_screen_texts

}  // namespace trivalo::calls
