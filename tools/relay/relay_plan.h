// The relay's decisions: for each datagram, in the order datagrams arrive, whether it is
// dropped, duplicated, held back behind the next one, or corrupted. The decisions depend
// only on the seed and the datagram's position in the sequence, so a run repeats exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace relay {

struct Faults {
    double drop = 0;         // chance that a drop starts at a datagram
    unsigned burstDrop = 1;  // datagrams removed by each drop (a burst when above 1)
    double duplicate = 0;    // chance that a datagram is sent twice
    double reorder = 0;      // chance that a datagram is held and sent after the next one
    double corrupt = 0;      // chance that one byte of a datagram is changed
    uint64_t seed = 1;
};

struct Decision {
    bool drop = false;
    bool duplicate = false;
    bool reorder = false;
    bool corrupt = false;
    size_t corruptAt = 0;    // byte to change, taken modulo the datagram's size
    uint8_t corruptXor = 0;  // nonzero: the change always alters the byte
};

// The sequence of decisions. Every datagram draws the same number of random values,
// whatever is decided, so a datagram's decision never depends on an earlier one's outcome
// (a burst in progress only overrides the drop).
class FaultPlan {
public:
    explicit FaultPlan(const Faults& faults);
    Decision Next();

private:
    uint64_t Draw();   // splitmix64: the same numbers on every platform
    double Uniform();  // [0, 1)
    Faults faults_;
    uint64_t state_;
    unsigned burstLeft_ = 0;
};

// Applies decisions to a datagram sequence: what is sent, in order. The relay and its
// tests share this, so the tests check exactly what the tool does.
class Relay {
public:
    explicit Relay(const Faults& faults)
        : plan_(faults)
    { }
    // One received datagram; appends the datagrams to send now to `out`.
    void Receive(const uint8_t* data, size_t size, std::vector<std::vector<uint8_t>>& out);
    // A datagram still held for reordering, when no next one came in time.
    void Flush(std::vector<std::vector<uint8_t>>& out);

    struct Counts {
        uint64_t received = 0, dropped = 0, duplicated = 0, reordered = 0, corrupted = 0, sent = 0;
    };
    const Counts& counts() const { return counts_; }

private:
    FaultPlan plan_;
    bool holding_ = false;
    std::vector<uint8_t> held_;
    Counts counts_;
};

}  // namespace relay
