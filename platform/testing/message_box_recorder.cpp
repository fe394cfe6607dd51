/*
 * Answers message boxes through a hook that stores each call in a lock-guarded list, file-wide
 * because the hook is a plain function with no object.
 */
#include "platform/testing/message_box_recorder.h"

#include "platform/win32/msgbox.h"
#include "platform/win32/user.h"

#include <mutex>

namespace {

std::mutex RecordLock;
std::vector<RecordedMessageBox> Recorded;

int RecordMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    std::lock_guard<std::mutex> guard(RecordLock);
    // A std::string cannot be built from a null pointer, so null becomes empty text.
    Recorded.push_back(RecordedMessageBox{owner, text ? text : "", caption ? caption : "", type});
    return IDOK;
}

}  // namespace

MessageBoxRecorder::MessageBoxRecorder()
{
    // Emptied before the hook is set, so no box it records is wiped here.
    clear();
    SetMessageBoxHook(RecordMessageBox);
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    SetMessageBoxHook(nullptr);
}

std::vector<RecordedMessageBox> MessageBoxRecorder::boxes() const
{
    std::lock_guard<std::mutex> guard(RecordLock);
    return Recorded;
}

void MessageBoxRecorder::clear()
{
    std::lock_guard<std::mutex> guard(RecordLock);
    Recorded.clear();
}
