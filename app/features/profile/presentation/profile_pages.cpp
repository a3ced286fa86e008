#include "features/profile/presentation/profile_pages.h"

namespace trivalo::profile {

ProfilePages::ProfilePages(QObject* parent) : QObject(parent) {}

}  // namespace trivalo::profile
