// A record told to a video window by WM_COPYDATA (the overlay's facts, the
// volume display, the sound meters, the alarm frame, the stream notice).
#pragma once

#include "platform/win32/user.h"

#include <cstring>

// Copies the record out when the message is WM_COPYDATA of `kind` carrying
// exactly one record of its size; false, the record untouched, otherwise.
template <typename Record> bool ReadCopyDataRecord(UINT message, LPARAM lParam, DWORD_PTR kind, Record& record)
{
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (message != WM_COPYDATA || data == nullptr || data->dwData != kind || data->cbData != sizeof(Record) ||
        data->lpData == nullptr)
        return false;
    std::memcpy(&record, data->lpData, sizeof(Record));
    return true;
}
