// Reading many groups side by side, each as Connect reads one (PAT, SDT,
// every PMT, EIT present/following), off the user-interface thread: a
// bounded number of worker threads, each joining one group at a time with an
// information graph of its own (outside the slot table), reading it quietly
// with the limits given and handing the reading back.
#pragma once

#include "graph/stream_graph.h"
#include "si/program_table.h"
#include "state/channel_list.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A channel list waits less than Connect: a group that sends no PAT within
// 5 s is taken as silent (DVB repeats the PAT at least every 0.5 s and the
// SDT every 2 s).
constexpr TableReadLimits ChannelListReadLimits{5000, 3000, PmtTimeLimit, true};
constexpr int ChannelListJoinsAtOnce = 32;

enum class GroupAnswer { Programs, Silent, Refused };

struct GroupReading {
    int request = 0;  // the caller's number for the group
    GroupAnswer answer = GroupAnswer::Silent;
    std::string refusal;                   // why the join was refused ("IP_ADD_MEMBERSHIP: ...")
    std::vector<ProgramEntry> entries;     // in PAT order
    std::vector<std::string> names;        // the whole service names, by entry
    std::vector<PresentFollowing> events;  // by entry
};

class GroupReaders {
public:
    // `answered` is called on a worker thread each time a reading is ready
    // to be taken.
    GroupReaders(const TableReadLimits& limits, int joinsAtOnce, std::function<void()> answered);
    // Ends the reads under way at once (their readings are dropped) and waits
    // for the workers.
    ~GroupReaders();
    GroupReaders(const GroupReaders&) = delete;
    GroupReaders& operator=(const GroupReaders&) = delete;

    void Read(int request, const GroupOrigin& origin);
    // The readings finished since the last call, in the order they finished.
    std::vector<GroupReading> TakeReadings();

private:
    struct Request {
        int number;
        GroupOrigin origin;
    };
    // A read under way, whose graph the destructor stops.
    struct Flight {
        std::mutex lock;
        StreamGraph* graph = nullptr;
    };

    void Work(Flight* flight);
    GroupReading ReadInFlight(const Request& request, Flight& flight);

    const TableReadLimits limits_;
    const int joinsAtOnce_;
    const std::function<void()> answered_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::atomic<bool> stopping_{false};
    // Guarded by lock_:
    std::deque<Request> queue_;
    std::vector<GroupReading> readings_;
    std::vector<std::unique_ptr<Flight>> flights_;
    std::vector<std::thread> workers_;
};
