#pragma once
#include <cstdint>

#include "engine/event.h"

// Listeners receive the index of a recycling list cell that was just filled.
class ScrollCellIndexEvent : public engine::Event<std::int32_t> {};
