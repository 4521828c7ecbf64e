#pragma once

#include <cstddef>

// A place other than the fetch's own temporary file that takes the bytes (a
// backup set's data file). Each false is the sink's own failure, which it
// reports itself.
class IFetchSink {
public:
    virtual ~IFetchSink() = default;
    [[nodiscard]] virtual bool Open() = 0;
    [[nodiscard]] virtual bool Write(const char* data, std::size_t size) = 0;
    // The bytes are whole: the sink keeps them.
    [[nodiscard]] virtual bool Close() = 0;
    // The fetch failed: the sink lets go of what it took.
    virtual void Drop() = 0;
};
