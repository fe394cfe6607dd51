// Private to the platform layer: the "STATIC" class.
#pragma once

void RegisterStaticClass();
