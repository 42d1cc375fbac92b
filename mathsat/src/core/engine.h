// What every area of the engine builds on: handles and the contexts behind them,
// environments, the failure boundary, deep input, memory for the caller and the probe.
#pragma once

#include "core/context.h"
#include "core/deep_stack.h"
#include "core/errors.h"
#include "core/handles.h"
#include "core/memory.h"
#include "core/probe.h"
#include "core/z3_ref.h"
#include "env/environment.h"
