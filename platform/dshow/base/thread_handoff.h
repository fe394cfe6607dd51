// Buffers handed from one streaming thread to another through GStreamer's
// queues (appsrc, queue, appsink): the hand-off is made known to
// ThreadSanitizer, which cannot see the synchronisation inside GLib and would
// otherwise take every byte written before the push and read after the pull
// for a data race. Without ThreadSanitizer both calls are empty.
#pragma once

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

// Before a buffer leaves this thread: what was written into it happens before
// whatever the thread that takes it over does with it.
inline void HandOverBuffer(void* buffer)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(buffer);
#else
    (void)buffer;
#endif
}

// When a buffer arrives from another thread.
inline void TakeOverBuffer(void* buffer)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(buffer);
#else
    (void)buffer;
#endif
}
