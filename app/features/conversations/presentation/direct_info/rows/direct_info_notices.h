#pragma once

namespace trivalo::navigation {
class Messenger;
}

namespace trivalo::conversations {

// "Você está sem internet. Conecte-se e tente novamente.", replacing whatever notice shows: the
// answer of the info pages to an action that needs the server while there is none.
void showDirectInfoConnectionUnavailable(navigation::Messenger& messenger, bool english);

}  // namespace trivalo::conversations
