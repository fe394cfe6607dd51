/*
 * Draws fault decisions from a seeded generator and applies them to datagrams as they arrive.
 * Relay::Receive takes one decision per call and appends what is due to the caller's list; a
 * reordered datagram waits in a single slot until a later one gets through or Flush releases it.
 * Each call advances the generator, so calls must follow arrival order.
 */
#include "tools/relay/relay_plan.h"

namespace relay {

FaultPlan::FaultPlan(const Faults& faults)
    : faults_(faults)
    , state_(faults.seed)
{
    // Next subtracts 1 from this, and zero would wrap to a burst of over four billion.
    if (faults_.burstDrop == 0)
        faults_.burstDrop = 1;
}

uint64_t FaultPlan::Draw()
{
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double FaultPlan::Uniform()
{
    // The top 53 bits fit a double exactly. The result stays below 1, so a rate of 1 always
    // applies and a rate of 0 never does.
    return static_cast<double>(Draw() >> 11) * (1.0 / 9007199254740992.0);
}

Decision FaultPlan::Next()
{
    Decision decision;
    const double drop = Uniform(), duplicate = Uniform(), reorder = Uniform(), corrupt = Uniform();
    const uint64_t where = Draw();
    if (burstLeft_ > 0) {
        --burstLeft_;
        decision.drop = true;
    } else if (drop < faults_.drop) {
        // With burstDrop 3 this leaves 2, and the next two datagrams are dropped whatever they
        // draw.
        burstLeft_ = faults_.burstDrop - 1;
        decision.drop = true;
    }
    decision.duplicate = duplicate < faults_.duplicate;
    decision.reorder = reorder < faults_.reorder;
    decision.corrupt = corrupt < faults_.corrupt;
    decision.corruptAt = static_cast<size_t>(where >> 8);
    // The low three bits pick the bit to flip: 5 gives 0x20.
    decision.corruptXor = static_cast<uint8_t>(1u << (where & 7));
    return decision;
}

void Relay::Receive(const uint8_t* data, size_t size, std::vector<std::vector<uint8_t>>& out)
{
    ++counts_.received;
    const Decision decision = plan_.Next();
    if (decision.drop) {
        ++counts_.dropped;
        return;
    }
    std::vector<uint8_t> datagram(data, data + size);
    if (decision.corrupt && size > 0) {
        datagram[decision.corruptAt % size] ^= decision.corruptXor;
        ++counts_.corrupted;
    }
    const size_t before = out.size();
    // There is one slot, so a second reorder decision is ignored while it is taken.
    if (decision.reorder && !holding_) {
        held_ = datagram;
        holding_ = true;
        ++counts_.reordered;
        if (decision.duplicate) {
            out.push_back(datagram);
            ++counts_.duplicated;
        }
    } else {
        out.push_back(datagram);
        if (decision.duplicate) {
            out.push_back(datagram);
            ++counts_.duplicated;
        }
        // The held datagram follows the newer one: A held, then B, gives B, A.
        if (holding_) {
            out.push_back(std::move(held_));
            held_.clear();
            holding_ = false;
        }
    }
    counts_.sent += out.size() - before;
}

void Relay::Flush(std::vector<std::vector<uint8_t>>& out)
{
    if (!holding_)
        return;
    out.push_back(std::move(held_));
    held_.clear();
    holding_ = false;
    ++counts_.sent;
}

}  // namespace relay
