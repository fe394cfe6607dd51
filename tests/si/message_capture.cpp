/*
 * Keeps the recorder in one file-level pointer, made by the constructor and dropped by the
 * destructor, so only one capture may live at a time.
 */
#include "tests/si/message_capture.h"

#include "platform/testing/message_box_recorder.h"

#include <memory>

namespace {

std::unique_ptr<MessageBoxRecorder> Recorder;

}  // namespace

MessageCapture::MessageCapture()
{
    Recorder = std::make_unique<MessageBoxRecorder>();
}

MessageCapture::~MessageCapture()
{
    Recorder.reset();
}

// The results are copies and stay valid after Clear or the end of the capture.
std::vector<CapturedMessage> MessageCapture::All() const
{
    std::vector<CapturedMessage> messages;
    for (const RecordedMessageBox& box : Recorder->boxes())
        messages.push_back({box.owner, box.text, box.caption});
    return messages;
}

std::vector<std::string> MessageCapture::Texts() const
{
    std::vector<std::string> texts;
    for (const RecordedMessageBox& box : Recorder->boxes())
        texts.push_back(box.text);
    return texts;
}

void MessageCapture::Clear()
{
    Recorder->clear();
}
