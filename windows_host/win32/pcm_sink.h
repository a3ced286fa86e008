#pragma once

#include <cstddef>
#include <cstdint>

namespace trivalo::host::win32 {

// Where captured 16-bit mono samples go.
class PcmSink {
public:
    virtual void write(const int16_t* samples, std::size_t count) = 0;

protected:
    ~PcmSink() = default;
};

}  // namespace trivalo::host::win32
