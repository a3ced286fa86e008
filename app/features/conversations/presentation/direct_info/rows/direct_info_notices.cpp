/*
 * Takes down the notice now showing, then puts up the offline text, looked up by its Portuguese
 * wording in the language the caller picks.
 */
#include "features/conversations/presentation/direct_info/rows/direct_info_notices.h"

#include "core/localization/app_strings.h"
#include "core/navigation/messenger.h"

namespace trivalo::conversations {

void showDirectInfoConnectionUnavailable(navigation::Messenger& messenger, bool english) {
    messenger.hideCurrent();
    messenger.showSnackBar(
        localization::AppStrings::uiLabel(english, QStringLiteral("Você está sem internet. Conecte-se e tente novamente.")));
}

}  // namespace trivalo::conversations
