// Holder of the one process-wide instance of T.
//
// The first Instance() creates the object in static storage; it is never
// destroyed (it lives as long as the module is loaded: no destructor runs
// at exit or at unload). Takes no lock:
// the first call must complete before any other thread calls Instance().
#pragma once

#include <new>

namespace zevu_zadi {

template <class T>
class TSingleton {
  public:
    static T* Instance() {
        if (instance_ == nullptr) {
            // Built in static storage completely before it is published, and
            // deliberately never destroyed (nothing ever deletes it, so T
            // needs no virtual destructor).
            alignas(T) static unsigned char storage[sizeof(T)];
            instance_ = ::new (static_cast<void*>(storage)) T();
        }
        return instance_;
    }

  protected:
    TSingleton() = default;

  private:
    static inline T* instance_ = nullptr;
};

}  // namespace zevu_zadi
