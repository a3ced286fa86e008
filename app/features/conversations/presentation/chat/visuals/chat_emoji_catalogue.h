#pragma once

// The catalogue lives with the conversation records: the preferred reaction, read below the
// screens, accepts only its emoji.
#include "features/conversations/domain/chat_emoji_catalogue.h"
