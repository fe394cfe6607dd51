/*
 * Reads the programs of several groups side by side on worker threads. Read queues a request and
 * starts a worker while fewer than joinsAtOnce_ exist; a worker builds a graph, reads its tables,
 * stores the result and calls answered_, and TakeReadings hands over what has gathered. lock_
 * guards the queue and the readings, while the lock of each Flight guards the graph pointer
 * through which the destructor stops a read under way.
 */
#include "si/group_reader.h"

#include "graph/stream_graph_assembly.h"
#include "si/service_scan.h"

#include <utility>

namespace {

constexpr ULONG RefusalRoom = 256;

// Why the graph's receiver could not join its group; empty when it joined.
std::string JoinRefusal(StreamGraph& graph)
{
    ComPtr<IReceiverAddressConfig2> config;
    if (FAILED(graph.filters[ReceiverPosition].As(IID_IReceiverAddressConfig2, &config)))
        return {};
    char text[RefusalRoom] = {};
    const HRESULT hr = config->GetJoinFailure(text, RefusalRoom);
    return hr == S_OK ? std::string(text) : std::string();
}

// The reads of Connect on a running information graph; a group the system
// refused to join is not waited for.
GroupReading ReadRunningGroup(StreamGraph& graph, const TableReadLimits& limits)
{
    GroupReading reading;
    reading.refusal = JoinRefusal(graph);
    if (!reading.refusal.empty()) {
        reading.answer = GroupAnswer::Refused;
        return reading;
    }
    ProgramTable table(graph.filters[SectionsFilterPosition].get(), limits, &reading.names);
    if (ReadProgramTable(&table, &reading.events) == E_FAIL) {
        // Asked a second time, since a join may be refused after the first check; the group would
        // otherwise count as silent.
        reading.refusal = JoinRefusal(graph);
        reading.answer = reading.refusal.empty() ? GroupAnswer::Silent : GroupAnswer::Refused;
        return reading;
    }
    reading.answer = GroupAnswer::Programs;
    reading.entries.assign(table.entries, table.entries + table.entryCount);
    return reading;
}

GroupReading NoGraph()
{
    GroupReading reading;
    reading.answer = GroupAnswer::Refused;
    reading.refusal = "the receiver module takes no source or IPv6 group";
    return reading;
}

}  // namespace

GroupReaders::GroupReaders(const TableReadLimits& limits, int joinsAtOnce, std::function<void()> answered)
    : limits_(limits)
    , joinsAtOnce_(joinsAtOnce)
    , answered_(std::move(answered))
{ }

// stopping_ is set before the flights are visited: a worker locking its flight afterwards sees the
// flag and does not run its graph, while one that came earlier has left its graph there to be
// stopped. Joining comes last, as workers use the members until they return.
GroupReaders::~GroupReaders()
{
    std::vector<Flight*> flights;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        for (const auto& flight : flights_)
            flights.push_back(flight.get());
    }
    wake_.notify_all();
    // A stopped graph's sections filter ends its waits at once.
    for (Flight* flight : flights) {
        std::lock_guard<std::mutex> guard(flight->lock);
        if (flight->graph != nullptr)
            flight->graph->mediaControl->Stop();
    }
    for (std::thread& worker : workers_)
        worker.join();
}

void GroupReaders::Read(int request, const GroupOrigin& origin)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        queue_.push_back({request, origin});
        // Workers stay until destruction, so with a limit of 4, ten requests start 4 threads and
        // the rest wait in the queue.
        if (static_cast<int>(workers_.size()) < joinsAtOnce_) {
            flights_.push_back(std::make_unique<Flight>());
            workers_.emplace_back(&GroupReaders::Work, this, flights_.back().get());
        }
    }
    wake_.notify_one();
}

std::vector<GroupReading> GroupReaders::TakeReadings()
{
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(readings_, {});
}

GroupReading GroupReaders::ReadInFlight(const Request& request, Flight& flight)
{
    StreamGraph graph;
    GroupReading reading = NoGraph();
    if (BuildGroupInformationGraph(&graph, request.origin) == S_OK) {
        {
            std::lock_guard<std::mutex> guard(flight.lock);
            if (stopping_)
                return reading;
            // Published and started under one lock, so that the destructor's Stop cannot fall
            // between the two and be undone by Run.
            flight.graph = &graph;
            graph.Run();
        }
        reading = ReadRunningGroup(graph, limits_);
        {
            // The graph is local: clearing the pointer waits for a Stop in progress and prevents a
            // later one on a destroyed graph.
            std::lock_guard<std::mutex> guard(flight.lock);
            flight.graph = nullptr;
        }
        graph.Stop();
    }
    reading.request = request.number;
    return reading;
}

void GroupReaders::Work(Flight* flight)
{
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            request = queue_.front();
            queue_.pop_front();
        }
        GroupReading reading = ReadInFlight(request, *flight);
        {
            std::lock_guard<std::mutex> guard(lock_);
            // A read cut short by the shutdown is dropped, not reported as a silent group.
            if (stopping_)
                return;
            readings_.push_back(std::move(reading));
        }
        // Called on the worker's thread with lock_ released, so the callback may itself call
        // TakeReadings.
        answered_();
    }
}
