// Single instances: a class derived from tk_singleton<T> registers itself in
// a process-wide slot on construction and clears it on destruction. A second
// construction, or instance() with an empty slot, throws tk_mail_assertion.
#pragma once

#include "tk/tk_exception.h"

template <class T>
class tk_singleton {
public:
    static T& instance() {
        TK_ASSERT(slot_ != nullptr);
        return *slot_;
    }
    static bool exists() { return slot_ != nullptr; }

protected:
    tk_singleton() {
        TK_ASSERT(slot_ == nullptr);
        slot_ = static_cast<T*>(this);
    }
    ~tk_singleton() { slot_ = nullptr; }
    tk_singleton(const tk_singleton&) = delete;
    tk_singleton& operator=(const tk_singleton&) = delete;

private:
    static inline T* slot_ = nullptr;
};
