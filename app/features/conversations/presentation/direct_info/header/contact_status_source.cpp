/*
 * Answers for people without status posts: invalidating still signals a change, and a fresh read
 * gives no flags.
 */
#include "features/conversations/presentation/direct_info/header/contact_status_source.h"

namespace trivalo::conversations {

void NoContactStatusPosts::invalidate(const QString& userId) { emit postsChanged(userId); }

QCoro::Task<QList<bool>> NoContactStatusPosts::readAfresh(QString) { co_return QList<bool>{}; }

}  // namespace trivalo::conversations
