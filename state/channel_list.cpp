#include "state/channel_list.h"

#include <algorithm>

bool HasSource(const ChannelAddress& address)
{
    return std::any_of(address.source, address.source + address.length, [](BYTE b) { return b != 0; });
}
