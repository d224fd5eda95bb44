// Holder of the one process-wide instance of T.
//
// The first Instance() creates the object; it is never destroyed (it lives
// until the process ends, across an unload of the module). Takes no lock:
// the first call must complete before any other thread calls Instance().
#pragma once

#include <memory>

namespace zevu_zadi {

template <class T>
class TSingleton {
  public:
    static T* Instance() {
        if (instance_ == nullptr) {
            // Built completely before it is published; deliberately never freed.
            instance_ = std::unique_ptr<T>(new T()).release();
        }
        return instance_;
    }

  protected:
    TSingleton() = default;

  private:
    static inline T* instance_ = nullptr;
};

}  // namespace zevu_zadi
