#pragma once

// A colour header that reaches up into the run: the layering check must refuse it.
#include "core/colour/color_math.h"
#include "core/run/plan/paint_plan.h"
