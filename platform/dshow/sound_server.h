// The sound server as the DirectSound renderers reach it (PulseAudio, through
// libpulse): one connection (a context on one threaded main loop) for every
// sound of the process, made with the first sound that plays and closed with
// the last, so that nothing of it stays while no sound plays.
//
// A SoundStream is one renderer's sound, 48 kHz float stereo written from its
// graph's streaming thread into a queue of its own. The server plays it
// through a stream (a sink input) of the process: a sound has one to itself
// while the process has fewer than 16, later sounds share the stream that
// carries the fewest, mixed here. (PulseAudio mixes at most 32 streams on a
// sink, those of every program together; a 33rd stays silent.) A stream's
// name in the server (media.name) is its sounds' names.
//
// Each stream is handed what its server asks for, never more, in order and
// never at a position of its own reckoning: what all its sounds have, so
// that they stay together. A sound holds its queue back until it has a
// cushion, at the start and after it ran dry, and goes on from its next data;
// a sound that runs dry soon after it was filled comes in bursts (several
// audio frames to a PES), and its cushion grows to outlast them. (GStreamer's
// pulsesink, unsynchronised, writes at the positions its own count gives;
// once the server has played past them each write makes it rewind and mix
// the whole sink again, for every stream.) While a queue holds more than its
// cushion allows, the streaming thread waits for the server (a file, a
// source a little faster than the sound card). Closing a sound waits for
// nothing: its stream goes with its last sound, and the server removes the
// sink input at once.
//
// The volume is the streams' own in the server (the louder channel's level;
// the other channel keeps its ratio to it here), so the desktop's mixer shows
// it; a change made there comes back as the output volume (NoteMixerVolume,
// on the user-interface thread).
#pragma once

#include "platform/win32/types.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SoundServer;
class SoundGroup;

struct SoundStreamCounts {
    std::uint64_t played = 0;     // buffers queued for the server
    std::uint64_t dropped = 0;    // buffers that came while no server answered
    std::uint64_t underruns = 0;  // times the sound ran dry while it played
};

class SoundStream {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    explicit SoundStream(std::string name);
    ~SoundStream();
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // The sound's name in the server, now and when it joins a stream.
    void SetName(const std::string& name);
    // The wave output volume: low word left, high word right, linear, 0xFFFF full.
    void SetVolume(DWORD volume);
    // From the streaming thread: interleaved frames at kRate, kChannels. The
    // first write after construction or Open joins a stream.
    void Write(const float* frames, std::size_t frameCount);
    // Leaves the stream at once; writes are dropped until Open.
    void Close();
    void Open();
    SoundStreamCounts Counts() const;

private:
    friend class SoundGroup;
    friend class SoundServer;
    // Runs what reads or changes values the server's callbacks use: with
    // mutex_ held, and the server's lock too while there is a server.
    template <typename Change> void WithServerLock(Change change) const;
    bool HoldServer(std::unique_lock<std::mutex>& lock);
    void WaitForRoom(std::unique_lock<std::mutex>& lock);
    void Queue(const std::uint8_t* bytes, std::size_t size);
    std::size_t Limit() const;
    std::size_t Queued() const { return queue_.size() - queueStart_; }
    void Take(std::size_t size);
    void RanDry();

    // mutex_ first, then the server's lock, which guards the sound's place in
    // its stream and everything below nextTry_ (the server's callbacks hold it).
    mutable std::mutex mutex_;
    std::condition_variable room_;  // the server took some of the queue, or the sound closed
    bool closed_ = false;
    std::shared_ptr<SoundServer> server_;
    double nextTry_ = 0;  // steady seconds: a server that did not answer is asked again from then on
    std::string name_;
    DWORD volume_ = 0xFFFFFFFFu;
    SoundGroup* group_ = nullptr;
    std::vector<std::uint8_t> queue_;  // sound not yet given to the server, from queueStart_
    std::size_t queueStart_ = 0;
    bool filling_ = true;  // holding the queue back until it has the cushion
    std::uint64_t cushionUsec_;
    double filled_ = 0;       // steady seconds when the cushion was last handed on
    double lastArrival_ = 0;  // steady seconds of the last write
    std::size_t burst_ = 0;   // bytes written at about the same moment, up to the last write
    std::size_t longestBurst_ = 0;
    SoundStreamCounts counts_;
};
