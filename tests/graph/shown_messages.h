// The message boxes a test caused, taken from the layer's recorder (which
// answers each one with IDOK at once instead of showing it).
#pragma once

#include "platform/win32/types.h"

#include <ostream>
#include <string>
#include <vector>

struct ShownMessage {
    HWND owner;
    std::string text;
    std::string caption;
    bool operator==(const ShownMessage& other) const
    {
        return owner == other.owner && text == other.text && caption == other.caption;
    }
};

inline std::ostream& operator<<(std::ostream& out, const ShownMessage& message)
{
    out << "{owner " << static_cast<const void*>(message.owner) << ", \"";
    for (char c : message.text) {
        if (c == '\r')
            out << "\\r";
        else if (c == '\n')
            out << "\\n";
        else
            out << c;
    }
    return out << "\", \"" << message.caption << "\"}";
}

void StartRecordingMessages();
void StopRecordingMessages();
std::vector<ShownMessage> RecordedMessages();
