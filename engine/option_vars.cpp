// engine/option_vars.cpp: the protocol layer's own settings record.
#include "engine/option_vars.h"

EngineSettings engine_settings;
