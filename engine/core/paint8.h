#pragma once
#include "engine/core/span_paint.h"
