// The receiver module ("dsnet.ax"): the multicast receiver class.
#include "platform/com/module.h"
#include "filters/receiver/multicast_receiver.h"

namespace {
const ModuleClass ReceiverClasses[] = {
    {&CLSID_MulticastReceiver, CreateMulticastReceiver},
};
}  // namespace

QUOVANEL_MODULE_EXPORTS(ReceiverClasses)
