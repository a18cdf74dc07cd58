// Built the way game code is built: the engine's internal header must refuse to compile here
// (see EngineInternalsAreSealed in CMakeLists.txt).
#include "platform/core/engine_internal.h"
