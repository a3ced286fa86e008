#pragma once

#include "features/conversations/presentation/chat/actions/default_reaction_picker_model.h"

#include <QObject>

#include <memory>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::conversations {

// The default-reaction picker over the app's providers: the session state and the open session's
// preferred reaction and client, read from `process` (which must outlive the picker). The picker
// redraws whenever the preferred reaction of the open session changes.
std::unique_ptr<DefaultReactionPickerModel> makeDefaultReactionPicker(state::ProviderContainer& process,
                                                                      QObject* parent = nullptr);

}  // namespace trivalo::conversations
