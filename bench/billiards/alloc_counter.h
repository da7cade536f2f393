#pragma once
// Every heap allocation of this program goes through a counting global
// operator new (alloc_counter.cpp).

long AllocationCount();
