// Records the message boxes shown while it lives, answering each with IDOK at
// once (over the layer's message-box recorder).
#pragma once

#include "platform/win32/types.h"

#include <string>
#include <vector>

struct CapturedMessage {
    HWND owner;
    std::string text;
    std::string caption;
};

class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    std::vector<CapturedMessage> All() const;
    std::vector<std::string> Texts() const;
    void Clear();
};
