// The media classes built into the layer: the filter graph manager, the video
// renderer and the DirectSound renderer. CoInitialize registers them.
#pragma once

void RegisterBuiltinMediaClasses();
