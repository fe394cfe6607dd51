// Descriptor loops and the descriptors the player reads, over the bounded reader. A
// loop and a Descriptor are views: they point into the section's bytes and are valid
// while those are; what a descriptor is read into holds its own bytes.
#pragma once

#include "ts/byte_reader.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace ts {

// An ISO 639-2 language code: three letters, no terminator.
constexpr std::size_t LanguageCodeSize = 3;
using LanguageCode = std::array<char, LanguageCodeSize>;

// One descriptor (ISO/IEC 13818-1 2.6.1; EN 300 468 6.1): descriptor_tag, then the
// descriptor_length bytes of its payload, cut at the end of its loop. `throughLoop`
// starts with the payload too but runs to the end of the loop, for a field read that
// does not trust descriptor_length.
struct Descriptor {
    std::uint8_t tag = 0;
    ByteReader payload;
    ByteReader throughLoop;
};

// The descriptors of one loop in order. A descriptor running past the loop is cut at
// its end; the loop ends where fewer bytes remain than a descriptor's tag and length.
class DescriptorLoop {
public:
    class Iterator {
    public:
        Iterator() = default;
        explicit Iterator(ByteReader rest);
        const Descriptor& operator*() const { return current_; }
        const Descriptor* operator->() const { return &current_; }
        Iterator& operator++();
        bool operator==(const Iterator& other) const { return atEnd_ == other.atEnd_; }

    private:
        ByteReader rest_;
        Descriptor current_;
        bool atEnd_ = true;
    };

    DescriptorLoop() = default;
    explicit DescriptorLoop(ByteReader loop)
        : loop_(loop)
    { }

    Iterator begin() const { return Iterator(loop_); }
    Iterator end() const { return Iterator(); }
    // The first descriptor of `tag`, empty when the loop has none.
    std::optional<Descriptor> Find(std::uint8_t tag) const;

private:
    ByteReader loop_;
};

// service_descriptor (EN 300 468 6.2.33). Its fields are read up to the end of the
// loop, whatever its descriptor_length says. Empty when not even service_type is there;
// the names (their bytes as sent, character table selector included) are cut at the
// end of the loop, and serviceName is empty when the loop ends before its length byte.
struct ServiceDescriptor {
    std::uint8_t serviceType = 0;
    std::string providerName;
    std::optional<std::string> serviceName;
};
std::optional<ServiceDescriptor> ReadServiceDescriptor(const Descriptor& descriptor);

// time_shifted_service_descriptor (EN 300 468 6.2.45): the reference_service_id of the
// service whose copy the described service carries later. Empty when it is cut.
std::optional<std::uint16_t> ReadTimeShiftedService(const Descriptor& descriptor);

// The ISO_639_language_code of the first ISO_639_language_descriptor of the loop that
// holds one (ISO/IEC 13818-1 2.6.18), wherever it stands; empty when none does.
std::optional<LanguageCode> FindLanguage(const DescriptorLoop& descriptors);

// short_event_descriptor (EN 300 468 6.2.37): its language and event_name (bytes as
// sent), the name empty when it runs past the descriptor. Empty when the language code
// is cut.
struct ShortEventDescriptor {
    LanguageCode language{};
    std::optional<std::string> eventName;
};
std::optional<ShortEventDescriptor> ReadShortEvent(const Descriptor& descriptor);

}  // namespace ts
