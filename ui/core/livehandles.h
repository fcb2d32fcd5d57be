// CLiveHandles: the table of the raw handles an interface has handed out and
// not yet ended.  An interface looks every handle a caller passes back up
// here first, so a null, ended or foreign value is refused instead of being
// followed.
#pragma once

#include <mutex>
#include <set>

template <typename T>
class CLiveHandles {
public:
    void Add(T* handle) {
        std::lock_guard<std::mutex> guard(lock_);
        handles_.insert(handle);
    }
    // Takes the handle out; true when it was live.
    bool Remove(const void* handle) {
        std::lock_guard<std::mutex> guard(lock_);
        return handle != nullptr && handles_.erase(static_cast<const T*>(handle)) != 0;
    }
    // The live handle behind the value, or null.
    T* Find(void* handle) {
        std::lock_guard<std::mutex> guard(lock_);
        if (handle == nullptr || handles_.count(static_cast<const T*>(handle)) == 0) return nullptr;
        return static_cast<T*>(handle);
    }

private:
    std::mutex lock_;
    std::set<const T*> handles_;
};
