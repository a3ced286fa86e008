#pragma once

// The chat's per-conversation stores, for the callers that use several of them.
#include "features/conversations/application/conversation_drafts.h"
#include "features/conversations/application/message_reactions.h"
#include "features/conversations/application/message_replies.h"
#include "features/conversations/application/pinned_messages.h"
#include "features/conversations/application/starred_messages.h"
