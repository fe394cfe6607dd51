/*
 * Walks a descriptor loop and decodes single descriptors from it. The iterator cuts the loop into
 * views, and the decoding functions work on copies of their readers, so a descriptor can be read
 * again. They lean on the reader's sticky error flag: fields are read first and ok() is asked
 * afterwards.
 */
#include "ts/descriptors.h"

#include "ts/vocabulary.h"

#include <algorithm>

namespace ts {

namespace {

constexpr std::size_t DescriptorHeadSize = 2;  // descriptor_tag, descriptor_length

// The next `length` bytes, or empty when they are not all there.
std::optional<std::string> WholeBytes(ByteReader& reader, std::size_t length)
{
    const std::uint8_t* bytes = reader.bytes(length);
    if (bytes == nullptr)
        return std::nullopt;
    return std::string(bytes, bytes + length);
}

// The next `length` bytes, or those there are.
std::string CutBytes(ByteReader& reader, std::size_t length)
{
    const std::size_t available = std::min(length, reader.remaining());
    return std::string(reader.current(), reader.current() + available);
}

}  // namespace

DescriptorLoop::Iterator::Iterator(ByteReader rest)
    : rest_(rest)
    , atEnd_(false)
{
    // Reads the first descriptor at once, so that begin() of a loop with fewer than two bytes
    // already equals end().
    ++*this;
}

DescriptorLoop::Iterator& DescriptorLoop::Iterator::operator++()
{
    if (rest_.remaining() < DescriptorHeadSize) {
        atEnd_ = true;
        return *this;
    }
    current_.tag = rest_.u8();
    const std::uint8_t length = rest_.u8();
    // Taken before sub() moves rest_ past the payload. With length 10 and 3 bytes left both views
    // hold 3 bytes, and the next step finds none and ends.
    current_.throughLoop = ByteReader(rest_.current(), rest_.remaining());
    current_.payload = rest_.sub(length);
    return *this;
}

std::optional<Descriptor> DescriptorLoop::Find(std::uint8_t tag) const
{
    for (const Descriptor& descriptor : *this)
        if (descriptor.tag == tag)
            return descriptor;
    return std::nullopt;
}

std::optional<ServiceDescriptor> ReadServiceDescriptor(const Descriptor& descriptor)
{
    ByteReader fields = descriptor.throughLoop;
    ServiceDescriptor service;
    service.serviceType = fields.u8();
    if (!fields.ok())
        return std::nullopt;
    const std::uint8_t providerNameLength = fields.u8();
    service.providerName = CutBytes(fields, providerNameLength);
    // Skips the declared length, not the cut one: for a length of 20 with 5 bytes left the name
    // has 5 bytes, the skip sets the error flag and serviceName stays empty.
    fields.skip(providerNameLength);
    const std::uint8_t serviceNameLength = fields.u8();
    if (fields.ok())
        service.serviceName = CutBytes(fields, serviceNameLength);
    return service;
}

std::optional<std::uint16_t> ReadTimeShiftedService(const Descriptor& descriptor)
{
    ByteReader payload = descriptor.payload;
    const std::uint16_t referenceServiceId = payload.u16();
    // A failed read gives 0 as well, so only the flag tells a cut descriptor from an id of 0.
    if (!payload.ok())
        return std::nullopt;
    return referenceServiceId;
}

std::optional<LanguageCode> FindLanguage(const DescriptorLoop& descriptors)
{
    for (const Descriptor& descriptor : descriptors) {
        if (descriptor.tag != LanguageDescriptorTag)
            continue;
        ByteReader payload = descriptor.payload;
        // A descriptor too short for a code is passed over and the search goes on.
        if (const std::uint8_t* code = payload.bytes(LanguageCodeSize)) {
            LanguageCode language;
            std::copy_n(code, LanguageCodeSize, language.begin());
            return language;
        }
    }
    return std::nullopt;
}

std::optional<ShortEventDescriptor> ReadShortEvent(const Descriptor& descriptor)
{
    ByteReader payload = descriptor.payload;
    const std::uint8_t* language = payload.bytes(LanguageCodeSize);
    if (language == nullptr)
        return std::nullopt;
    ShortEventDescriptor event;
    std::copy_n(language, LanguageCodeSize, event.language.begin());
    const std::uint8_t nameLength = payload.u8();
    if (payload.ok())
        event.eventName = WholeBytes(payload, nameLength);
    return event;
}

}  // namespace ts
