// Tests: while a MessageBoxRecorder lives, MessageBoxA shows nothing, records
// its owner, text and caption, and answers IDOK at once.
#pragma once

#include "platform/win32/types.h"

#include <string>
#include <vector>

struct RecordedMessageBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    // The boxes asked for so far, oldest first.
    std::vector<RecordedMessageBox> boxes() const;
    void clear();
};
