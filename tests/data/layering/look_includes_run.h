#pragma once

// A header of the run's looks that reaches up into the run itself: the layering check must
// refuse it, though both live under src/core/run.
#include "core/run/paint_run.h"
#include "core/run/plan/paint_plan.h"
