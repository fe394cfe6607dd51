#include "tests/graph/shown_messages.h"

#include "platform/testing/message_box_recorder.h"
#include "platform/win32/user.h"

#include <memory>

namespace {

std::unique_ptr<MessageBoxRecorder> Recorder;

}  // namespace

void StartRecordingMessages()
{
    Recorder.reset();
    Recorder = std::make_unique<MessageBoxRecorder>();
}

void StopRecordingMessages()
{
    Recorder.reset();
}

// Boxes of another type than MB_OK carry it in their caption, so that a
// comparison with the expected messages fails.
std::vector<ShownMessage> RecordedMessages()
{
    std::vector<ShownMessage> messages;
    if (Recorder == nullptr)
        return messages;
    for (const RecordedMessageBox& box : Recorder->boxes()) {
        std::string caption = box.caption;
        if (box.type != MB_OK)
            caption += " [type " + std::to_string(box.type) + "]";
        messages.push_back(ShownMessage{box.owner, box.text, caption});
    }
    return messages;
}
