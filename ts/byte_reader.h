// Bounds-checked reading of bytes that come from outside (packets, sections, PES headers).
// Every read past the end returns 0 and sets a sticky error flag, so a parser's body stays
// short and never indexes raw pointers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ts {

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const std::uint8_t* data, std::size_t size)
        : cursor_(data)
        , end_(data + size)
    { }

    std::uint8_t u8()
    {
        if (!need(1))
            return 0;
        return *cursor_++;
    }
    // Most significant byte first, as every field of the transport stream.
    std::uint16_t u16()
    {
        if (!need(2))
            return 0;
        std::uint16_t value = static_cast<std::uint16_t>(cursor_[0] << 8 | cursor_[1]);
        cursor_ += 2;
        return value;
    }
    std::uint32_t u24()
    {
        if (!need(3))
            return 0;
        std::uint32_t value = std::uint32_t(cursor_[0]) << 16 | std::uint32_t(cursor_[1]) << 8 | cursor_[2];
        cursor_ += 3;
        return value;
    }
    std::uint32_t u32()
    {
        if (!need(4))
            return 0;
        std::uint32_t value = std::uint32_t(cursor_[0]) << 24 | std::uint32_t(cursor_[1]) << 16 |
                              std::uint32_t(cursor_[2]) << 8 | cursor_[3];
        cursor_ += 4;
        return value;
    }
    // The low 13 bits of a 16-bit field (a PID).
    std::uint16_t pid13() { return u16() & 0x1FFF; }
    // The low 12 bits of a 16-bit field (section_length, descriptor loop lengths).
    std::uint16_t len12() { return u16() & 0x0FFF; }

    // The next n bytes, or null (and the error flag) when fewer remain.
    const std::uint8_t* bytes(std::size_t n)
    {
        if (!need(n))
            return nullptr;
        const std::uint8_t* start = cursor_;
        cursor_ += n;
        return start;
    }
    void skip(std::size_t n) { bytes(n); }

    // A reader over the next n bytes (an inner block whose length the data declares),
    // clamped to what remains; this reader moves past the block. A block longer than
    // what remains sets the error flag of this reader.
    ByteReader sub(std::size_t n)
    {
        std::size_t available = remaining();
        if (n > available) {
            error_ = true;
            n = available;
        }
        ByteReader inner(cursor_, n);
        cursor_ += n;
        return inner;
    }

    std::size_t remaining() const { return static_cast<std::size_t>(end_ - cursor_); }
    const std::uint8_t* current() const { return cursor_; }
    bool ok() const { return !error_; }
    bool error() const { return error_; }

private:
    bool need(std::size_t n)
    {
        if (error_ || remaining() < n) {
            error_ = true;
            cursor_ = end_;
            return false;
        }
        return true;
    }

    const std::uint8_t* cursor_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    bool error_ = false;
};

}  // namespace ts
