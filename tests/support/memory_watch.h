#pragma once

#include <QtGlobal>

namespace trivalo::testing {

// Peak resident size of this process above its size when the watch starts. Heap an earlier piece of
// work freed but the allocator kept would be reused without showing, so it is handed back first;
// then the peak is reset (Linux does so on "5" to clear_refs). Linux only; elsewhere growth is 0.
class MemoryWatch {
public:
    MemoryWatch();
    double growthMib() const;

private:
    qint64 _beforeKib = 0;
};

}  // namespace trivalo::testing
