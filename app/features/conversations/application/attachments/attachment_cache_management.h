#pragma once

#include <QString>

#include <cstdint>

namespace trivalo::conversations {

// The short size text of the attachment cache: "512 B", "1.5 KB", "12.0 MB", "1.2 GB". The decimal
// separator is a point in every language, so the figure reads the same on every screen that shows it.
QString formatAttachmentCacheBytes(std::int64_t bytes);

}  // namespace trivalo::conversations
