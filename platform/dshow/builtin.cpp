#include "platform/dshow/builtin.h"

#include "platform/com/registry.h"
#include "platform/dshow/media_classes.h"

void RegisterBuiltinMediaClasses()
{
    RegisterBuiltinClass(CLSID_FilterGraph, CreateFilterGraph);
    RegisterBuiltinClass(CLSID_VideoRenderer, CreateVideoRenderer);
    RegisterBuiltinClass(CLSID_DSoundRender, CreateDSoundRenderer);
}
