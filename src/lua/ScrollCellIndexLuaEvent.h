#pragma once
#include <cstdint>
#include <memory>

#include "engine/event.h"
#include "engine/game_object.h"

class RecyclingListView;

// Listeners receive the recycling list, the cell's scene object and its index.
class ScrollCellIndexLuaEvent
    : public engine::Event<std::shared_ptr<RecyclingListView>, std::shared_ptr<engine::GameObject>, std::int32_t> {};
