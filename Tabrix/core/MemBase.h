#pragma once
// Root of the library's heap objects: they live in pooled memory.
#include <cstddef>

#include "Tabrix/core/PoolAllocator.h"

class MemBase {
 public:
  // noexcept: a refused heap request gives null instead of a throw.
  static void* operator new(std::size_t n) noexcept { return PoolAllocator::Alloc(n); }
  static void operator delete(void* p) { PoolAllocator::Free(p); }
  static void operator delete(void* p, std::size_t) { PoolAllocator::Free(p); }
};
