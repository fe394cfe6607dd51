// A source of transport packets that can leave out the PIDs nobody
// downstream wants (the multicast receiver). The demultiplexer finds it as
// the filter of its input pin's peer and tells it the PIDs it maps; a graph of
// the receiver alone selects none, to keep its group joined. An interface of
// this platform, asked of the receiver with QueryInterface.
#pragma once

#include "platform/dshow/dshow.h"
#include "ts/packet.h"

struct IGstPidSelection : IUnknown {
    // A bit per PID; null: every packet, as before any selection.
    STDMETHOD(SelectPids)(const ts::PidSet* pids) = 0;

protected:
    ~IGstPidSelection() = default;
};

extern const IID IID_IGstPidSelection;
