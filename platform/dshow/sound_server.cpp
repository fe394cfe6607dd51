#include "platform/dshow/sound_server.h"

#include "platform/win32/winmm.h"

#include <glib.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>

namespace {

const pa_sample_spec kFormat{PA_SAMPLE_FLOAT32LE, SoundStream::kRate, SoundStream::kChannels};
constexpr std::size_t kBytesPerFrame = SoundStream::kChannels * sizeof(float);
// What a stream asks of the server: the whole latency, its buffer and the
// sink's together (the server halves it between them), and how much it asks
// for at a time; it plays as soon as it has that much.
constexpr pa_usec_t kLatencyUsec = 120 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kRequestUsec = 10 * PA_USEC_PER_MSEC;
// How much of a sound is held back before it plays: at the start little, so
// that it starts at once; after it ran dry within kBurstSeconds of being
// filled, twice as much, and at least the longest burst seen and kCushionUsec
// more, up to the longest.
constexpr pa_usec_t kFirstCushionUsec = 20 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kCushionUsec = 60 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kLongestCushionUsec = 960 * PA_USEC_PER_MSEC;
constexpr double kBurstSeconds = 2.0;
// Buffers that come within this of each other count as one burst.
constexpr double kSameMomentSeconds = 0.005;
// Streams of the process in the server; more sounds share them. PulseAudio
// mixes at most 32 on a sink, every program's together.
constexpr std::size_t kOwnStreams = 16;
// A server that did not answer, or a stream it refused, is tried again after this.
constexpr double kRetrySeconds = 1.0;
// A streaming thread waits this long at most for a server that plays nothing.
constexpr double kLongestWaitSeconds = 2.0;
constexpr auto kWaitStep = std::chrono::milliseconds(10);  // the server asks for more as often
constexpr double kFullVolume = 65535.0;
constexpr const char* kApplicationName = "Quovanel Player";
constexpr const char* kApplicationId = "quovanel";  // the desktop entry's and the icon's name
constexpr const char* kNameSeparator = ", ";

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::size_t Bytes(pa_usec_t usec)
{
    return pa_usec_to_bytes(usec, &kFormat);
}

double Louder(DWORD volume)
{
    return std::max(LOWORD(volume), HIWORD(volume)) / kFullVolume;
}

// The louder channel's level is the stream's in the server, on both channels.
pa_cvolume ServerVolume(DWORD volume)
{
    pa_cvolume server;
    pa_cvolume_set(&server, SoundStream::kChannels, pa_sw_volume_from_linear(Louder(volume)));
    return server;
}

// The other channel keeps its ratio to it: each channel's share of the louder.
std::pair<float, float> Balance(DWORD volume)
{
    const double louder = Louder(volume);
    if (louder == 0)
        return {1.0f, 1.0f};
    return {static_cast<float>(LOWORD(volume) / kFullVolume / louder),
            static_cast<float>(HIWORD(volume) / kFullVolume / louder)};
}

// The server's callbacks hold the lock already; everything else takes it.
class ServerLock {
public:
    explicit ServerLock(pa_threaded_mainloop* loop)
        : loop_(loop)
    {
        pa_threaded_mainloop_lock(loop_);
    }
    ~ServerLock() { Unlock(); }
    void Unlock()
    {
        if (loop_ != nullptr)
            pa_threaded_mainloop_unlock(loop_);
        loop_ = nullptr;
    }
    ServerLock(const ServerLock&) = delete;
    ServerLock& operator=(const ServerLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// A stream let go of: disconnected once the server has made it, then freed.
void OnLeftStreamState(pa_stream* stream, void*)
{
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        pa_stream_disconnect(stream);
    } else if (!PA_STREAM_IS_GOOD(state)) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_unref(stream);
    }
}

void LetGo(pa_stream* stream)
{
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    if (pa_stream_get_state(stream) == PA_STREAM_CREATING) {
        // It cannot be disconnected before the server has answered.
        pa_stream_set_state_callback(stream, &OnLeftStreamState, nullptr);
        return;
    }
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    if (pa_stream_get_state(stream) == PA_STREAM_READY)
        pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

void Forget(pa_operation* operation)
{
    if (operation != nullptr)
        pa_operation_unref(operation);
}

}  // namespace

// One stream in the server and the sounds it carries. Called with the
// server's lock held.
class SoundGroup {
public:
    SoundGroup(SoundServer& server, pa_context* context, const std::string& name, DWORD volume);
    ~SoundGroup();
    SoundGroup(const SoundGroup&) = delete;
    SoundGroup& operator=(const SoundGroup&) = delete;

    bool Good() const { return stream_ != nullptr && PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); }
    bool Ready() const { return stream_ != nullptr && pa_stream_get_state(stream_) == PA_STREAM_READY; }
    std::size_t Size() const { return sounds_.size(); }
    void Add(SoundStream* sound);
    void Remove(SoundStream* sound);
    // Its sounds' names, as the server shows them.
    void Rename();
    // The server's volume, once the stream is ready.
    void ApplyVolume();
    // Hands the server what every playing sound has, up to what it asks for.
    void Feed();

private:
    std::string Name() const;
    static void OnState(pa_stream* stream, void* self);
    static void OnRequest(pa_stream* stream, std::size_t bytes, void* self);
    static void OnUnderflow(pa_stream* stream, void* self);

    SoundServer& server_;
    pa_stream* stream_;
    std::vector<SoundStream*> sounds_;
    std::string name_;       // as the server has it (its sounds' names once it is ready)
    DWORD connectedVolume_;  // given with the connection
    std::vector<float> mix_;
};

// One connection to the server. Everything but Acquire and the destructor is
// called with its lock held.
class SoundServer {
public:
    // The connection of the sounds now playing, or a new one (waiting for the
    // server's answer); null when the server cannot be reached.
    static std::shared_ptr<SoundServer> Acquire();
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    pa_threaded_mainloop* Loop() const { return loop_; }
    bool Good() const { return context_ != nullptr && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }
    // A stream of its own while there are fewer than kOwnStreams, else the
    // one with the fewest sounds.
    SoundGroup* Join(SoundStream* sound);
    void Leave(SoundStream* sound);
    // The wave output volume, of every stream.
    void SetVolume(DWORD volume);
    DWORD Volume() const { return volume_; }
    // A stream of ours in the server, with the volume it has there.
    void Track(std::uint32_t index, const pa_cvolume& volume);
    void Untrack(std::uint32_t index);
    void ApplyVolume(std::uint32_t index, const pa_cvolume& volume);

private:
    SoundServer();
    bool Connect();
    static void OnContextState(pa_context* context, void* self);
    static void OnEvent(pa_context* context, pa_subscription_event_type_t event, std::uint32_t index, void* self);
    static void OnInfo(pa_context* context, const pa_sink_input_info* info, int eol, void* self);
    static void OnVolumeSet(pa_context* context, int success, void* self);

    struct Tracked {
        pa_cvolume volume;     // as last set by us or seen from the mixer
        int setsInFlight = 0;  // until they are answered, what the server reports may be older
    };
    pa_threaded_mainloop* loop_;
    pa_context* context_ = nullptr;
    std::vector<std::unique_ptr<SoundGroup>> groups_;
    DWORD volume_ = 0xFFFFFFFFu;
    std::map<std::uint32_t, Tracked> tracked_;
    std::deque<std::uint32_t> setsInFlight_;  // by sink input; the server answers in order
};

// --- SoundGroup --------------------------------------------------------------------

SoundGroup::SoundGroup(SoundServer& server, pa_context* context, const std::string& name, DWORD volume)
    : server_(server)
    , stream_(nullptr)
    , name_(name)
    , connectedVolume_(volume)
{
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    stream_ = pa_stream_new(context, name_.c_str(), &kFormat, &map);
    if (stream_ == nullptr)
        return;
    pa_buffer_attr buffer;
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.tlength = static_cast<std::uint32_t>(Bytes(kLatencyUsec));
    buffer.prebuf = static_cast<std::uint32_t>(Bytes(kRequestUsec));
    buffer.minreq = buffer.prebuf;
    buffer.fragsize = static_cast<std::uint32_t>(-1);
    pa_stream_set_state_callback(stream_, &SoundGroup::OnState, this);
    pa_stream_set_write_callback(stream_, &SoundGroup::OnRequest, this);
    pa_stream_set_underflow_callback(stream_, &SoundGroup::OnUnderflow, this);
    const pa_cvolume serverVolume = ServerVolume(volume);
    pa_stream_connect_playback(stream_, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, &serverVolume, nullptr);
}

SoundGroup::~SoundGroup()
{
    if (stream_ == nullptr)
        return;
    server_.Untrack(pa_stream_get_index(stream_));
    LetGo(stream_);
}

void SoundGroup::Add(SoundStream* sound)
{
    sounds_.push_back(sound);
    Rename();
}

void SoundGroup::Remove(SoundStream* sound)
{
    sounds_.erase(std::remove(sounds_.begin(), sounds_.end(), sound), sounds_.end());
    Rename();
}

std::string SoundGroup::Name() const
{
    std::string name;
    for (const SoundStream* sound : sounds_)
        name += (name.empty() ? "" : kNameSeparator) + sound->name_;
    return name.empty() ? kApplicationName : name;
}

void SoundGroup::Rename()
{
    const std::string name = Name();
    if (name == name_ || !Ready())
        return;
    name_ = name;
    Forget(pa_stream_set_name(stream_, name_.c_str(), nullptr, nullptr));
}

void SoundGroup::ApplyVolume()
{
    if (Ready())
        server_.ApplyVolume(pa_stream_get_index(stream_), ServerVolume(server_.Volume()));
}

void SoundGroup::Feed()
{
    if (!Ready())
        return;
    const std::size_t writable = pa_stream_writable_size(stream_);
    if (writable == static_cast<std::size_t>(-1))
        return;
    std::size_t size = writable;
    int count = 0;
    for (SoundStream* sound : sounds_) {
        if (sound->filling_) {
            if (sound->Queued() < Bytes(sound->cushionUsec_))
                continue;
            sound->filling_ = false;
            sound->filled_ = Now();
        }
        size = std::min(size, sound->Queued());
        ++count;
    }
    size -= size % kBytesPerFrame;
    if (count == 0 || size == 0)
        return;
    const auto [left, right] = Balance(server_.Volume());
    mix_.assign(size / sizeof(float), 0.0f);
    for (const SoundStream* sound : sounds_)
        if (!sound->filling_) {
            const auto* samples = reinterpret_cast<const float*>(sound->queue_.data() + sound->queueStart_);
            for (std::size_t i = 0; i < mix_.size(); i += SoundStream::kChannels) {
                mix_[i] += left * samples[i];
                mix_[i + 1] += right * samples[i + 1];
            }
        }
    if (pa_stream_write(stream_, mix_.data(), size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
        return;
    for (SoundStream* sound : sounds_)
        if (!sound->filling_)
            sound->Take(size);
}

void SoundGroup::OnState(pa_stream* stream, void* self)
{
    auto* group = static_cast<SoundGroup*>(self);
    if (pa_stream_get_state(stream) != PA_STREAM_READY)
        return;
    const std::uint32_t index = pa_stream_get_index(stream);
    group->server_.Track(index, ServerVolume(group->connectedVolume_));
    group->ApplyVolume();
    group->Rename();
    group->Feed();
}

void SoundGroup::OnRequest(pa_stream*, std::size_t, void* self)
{
    static_cast<SoundGroup*>(self)->Feed();
}

// The server ran dry: the sounds that have less than their cushion fill it
// again, the others go on.
void SoundGroup::OnUnderflow(pa_stream*, void* self)
{
    auto* group = static_cast<SoundGroup*>(self);
    for (SoundStream* sound : group->sounds_)
        if (!sound->filling_ && sound->Queued() < Bytes(sound->cushionUsec_))
            sound->RanDry();
    group->Feed();
}

// --- SoundServer -------------------------------------------------------------------

std::shared_ptr<SoundServer> SoundServer::Acquire()
{
    static std::mutex mutex;
    static std::weak_ptr<SoundServer> current;
    std::lock_guard<std::mutex> lock(mutex);
    if (std::shared_ptr<SoundServer> server = current.lock()) {
        ServerLock held(server->loop_);
        if (server->Good())
            return server;
    }
    std::shared_ptr<SoundServer> server(new SoundServer());
    if (!server->Connect())
        return nullptr;
    current = server;
    return server;
}

SoundServer::SoundServer()
    : loop_(pa_threaded_mainloop_new())
{ }

SoundServer::~SoundServer()
{
    if (loop_ == nullptr)
        return;
    if (context_ != nullptr) {
        ServerLock held(loop_);
        groups_.clear();
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

bool SoundServer::Connect()
{
    if (loop_ == nullptr)
        return false;
    pa_threaded_mainloop_set_name(loop_, "sound server");
    if (pa_threaded_mainloop_start(loop_) < 0)
        return false;
    ServerLock held(loop_);
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, kApplicationName);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, kApplicationId);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, kApplicationId);
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), kApplicationName, properties);
    pa_proplist_free(properties);
    if (context_ == nullptr)
        return false;
    pa_context_set_state_callback(context_, &SoundServer::OnContextState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
        if (!Good())
            return false;
        pa_threaded_mainloop_wait(loop_);
    }
    pa_context_set_subscribe_callback(context_, &SoundServer::OnEvent, this);
    Forget(pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
    return true;
}

void SoundServer::OnContextState(pa_context*, void* self)
{
    pa_threaded_mainloop_signal(static_cast<SoundServer*>(self)->loop_, 0);
}

SoundGroup* SoundServer::Join(SoundStream* sound)
{
    SoundGroup* group = nullptr;
    if (groups_.size() < kOwnStreams) {
        groups_.push_back(std::make_unique<SoundGroup>(*this, context_, sound->name_, volume_));
        group = groups_.back().get();
    } else {
        group = std::min_element(groups_.begin(), groups_.end(), [](const auto& a, const auto& b) {
                    return a->Size() < b->Size();
                })->get();
    }
    group->Add(sound);
    return group;
}

void SoundServer::Leave(SoundStream* sound)
{
    SoundGroup* group = sound->group_;
    if (group == nullptr)
        return;
    group->Remove(sound);
    sound->group_ = nullptr;
    if (group->Size() == 0)
        groups_.erase(std::find_if(groups_.begin(), groups_.end(), [&](const auto& g) { return g.get() == group; }));
}

void SoundServer::SetVolume(DWORD volume)
{
    volume_ = volume;
    for (const auto& group : groups_)
        group->ApplyVolume();
}

void SoundServer::Track(std::uint32_t index, const pa_cvolume& volume)
{
    tracked_[index] = Tracked{volume, 0};
}

void SoundServer::Untrack(std::uint32_t index)
{
    tracked_.erase(index);
}

void SoundServer::ApplyVolume(std::uint32_t index, const pa_cvolume& volume)
{
    auto tracked = tracked_.find(index);
    if (tracked == tracked_.end() || pa_cvolume_equal(&tracked->second.volume, &volume))
        return;
    pa_operation* operation = pa_context_set_sink_input_volume(context_, index, &volume, &OnVolumeSet, this);
    if (operation == nullptr)
        return;
    pa_operation_unref(operation);
    tracked->second.volume = volume;
    ++tracked->second.setsInFlight;
    setsInFlight_.push_back(index);
}

void SoundServer::OnVolumeSet(pa_context*, int, void* self)
{
    auto* server = static_cast<SoundServer*>(self);
    if (server->setsInFlight_.empty())
        return;
    auto tracked = server->tracked_.find(server->setsInFlight_.front());
    server->setsInFlight_.pop_front();
    if (tracked != server->tracked_.end())
        --tracked->second.setsInFlight;
}

void SoundServer::OnEvent(pa_context* context, pa_subscription_event_type_t event, std::uint32_t index, void* self)
{
    auto* server = static_cast<SoundServer*>(self);
    const bool changed = (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_CHANGE;
    if (changed && server->tracked_.count(index) != 0)
        Forget(pa_context_get_sink_input_info(context, index, &SoundServer::OnInfo, self));
}

// A volume of ours the server reports other than we set it: the mixer's. Its
// louder channel becomes the output volume's on the user-interface thread (the
// listeners then set it on every stream, this one included).
void SoundServer::OnInfo(pa_context*, const pa_sink_input_info* info, int eol, void* self)
{
    auto* server = static_cast<SoundServer*>(self);
    if (eol != 0 || info == nullptr)
        return;
    auto tracked = server->tracked_.find(info->index);
    if (tracked == server->tracked_.end() || tracked->second.setsInFlight > 0 ||
        pa_cvolume_equal(&tracked->second.volume, &info->volume))
        return;
    tracked->second.volume = info->volume;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer heard) {
            NoteMixerVolume(*static_cast<double*>(heard));
            return G_SOURCE_REMOVE;
        },
        new double(pa_sw_volume_to_linear(pa_cvolume_max(&info->volume))),
        +[](gpointer heard) { delete static_cast<double*>(heard); });
}

// --- SoundStream -------------------------------------------------------------------

SoundStream::SoundStream(std::string name)
    : name_(std::move(name))
    , cushionUsec_(kFirstCushionUsec)
{ }

SoundStream::~SoundStream()
{
    Close();
}

template <typename Change> void SoundStream::WithServerLock(Change change) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (server_ == nullptr) {
        change();
        return;
    }
    ServerLock held(server_->Loop());
    change();
}

void SoundStream::SetName(const std::string& name)
{
    WithServerLock([&] {
        name_ = name;
        if (group_ != nullptr)
            group_->Rename();
    });
}

void SoundStream::SetVolume(DWORD volume)
{
    WithServerLock([&] {
        volume_ = volume;
        if (server_ != nullptr)
            server_->SetVolume(volume);
    });
}

void SoundStream::Write(const float* frames, std::size_t frameCount)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_)
        return;
    if (!HoldServer(lock)) {
        ++counts_.dropped;
        return;
    }
    ServerLock held(server_->Loop());
    if (group_ != nullptr && !group_->Good()) {
        server_->Leave(this);
        nextTry_ = Now() + kRetrySeconds;
    }
    if (group_ == nullptr && Now() >= nextTry_) {
        filling_ = true;
        cushionUsec_ = kFirstCushionUsec;
        burst_ = longestBurst_ = 0;
        server_->SetVolume(volume_);
        group_ = server_->Join(this);
    }
    if (group_ == nullptr) {
        ++counts_.dropped;
        return;
    }
    Queue(reinterpret_cast<const std::uint8_t*>(frames), frameCount * kBytesPerFrame);
    group_->Feed();
    if (Queued() > Limit()) {
        held.Unlock();
        WaitForRoom(lock);
    }
}

// The streaming thread waits while the queue holds more than its cushion
// allows: the source sends faster than the sound plays (a file, a clock a
// little fast). Close ends the wait.
void SoundStream::WaitForRoom(std::unique_lock<std::mutex>& lock)
{
    for (const double end = Now() + kLongestWaitSeconds; Now() < end;) {
        room_.wait_for(lock, kWaitStep);
        if (closed_ || server_ == nullptr)
            return;
        ServerLock held(server_->Loop());
        if (group_ == nullptr || Queued() <= Limit())
            return;
    }
}

void SoundStream::Close()
{
    std::shared_ptr<SoundServer> server;
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    room_.notify_all();
    if (server_ == nullptr)
        return;
    {
        ServerLock held(server_->Loop());
        server_->Leave(this);
        queue_.clear();
        queueStart_ = 0;
    }
    // The connection closes with its last sound; not while its lock is held.
    server = std::move(server_);
}

void SoundStream::Open()
{
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = false;
}

SoundStreamCounts SoundStream::Counts() const
{
    SoundStreamCounts counts;
    WithServerLock([&] { counts = counts_; });
    return counts;
}

bool SoundStream::HoldServer(std::unique_lock<std::mutex>& lock)
{
    if (server_ != nullptr) {
        ServerLock held(server_->Loop());
        if (server_->Good())
            return true;
        server_->Leave(this);
    }
    std::shared_ptr<SoundServer> lost = std::move(server_);
    if (Now() < nextTry_)
        return false;
    // Connecting waits for the server's answer: Close and the volume do not wait with it.
    lock.unlock();
    lost.reset();
    std::shared_ptr<SoundServer> server = SoundServer::Acquire();
    lock.lock();
    if (server == nullptr)
        nextTry_ = Now() + kRetrySeconds;
    if (closed_)
        return false;
    server_ = std::move(server);
    return server_ != nullptr;
}

void SoundStream::Queue(const std::uint8_t* bytes, std::size_t size)
{
    const double now = Now();
    burst_ = now - lastArrival_ < kSameMomentSeconds ? burst_ + size : size;
    longestBurst_ = std::max(longestBurst_, burst_);
    lastArrival_ = now;
    queue_.insert(queue_.end(), bytes, bytes + size);
    ++counts_.played;
}

// Twice the cushion, or the longest burst, and one latency.
std::size_t SoundStream::Limit() const
{
    const std::size_t burst = std::min(longestBurst_, Bytes(kLongestCushionUsec));
    return 2 * std::max(Bytes(cushionUsec_), burst) + Bytes(kLatencyUsec);
}

void SoundStream::Take(std::size_t size)
{
    queueStart_ += size;
    room_.notify_all();
    // What was handed on goes from the front once it is most of the queue.
    if (queueStart_ > queue_.size() / 2) {
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(queueStart_));
        queueStart_ = 0;
    }
}

// A sound that runs dry soon after it was filled comes in bursts: its cushion
// grows to outlast the longest burst seen.
void SoundStream::RanDry()
{
    ++counts_.underruns;
    if (Now() - filled_ < kBurstSeconds) {
        const pa_usec_t burst = pa_bytes_to_usec(longestBurst_, &kFormat);
        cushionUsec_ = std::min(std::max(2 * cushionUsec_, burst + kCushionUsec), kLongestCushionUsec);
    }
    filling_ = true;
}
