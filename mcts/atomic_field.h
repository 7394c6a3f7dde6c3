#pragma once
// mcts/atomic_field.h: atomic access to a plain field of a tree node. The standard's
// std::atomic_ref where the library has it; where it does not (the WebAssembly build's library
// predates it) the same few operations on the compiler's atomic builtins, which give the same
// instructions. Floating-point sums are a compare-exchange loop, as the library's are.
#include <atomic>
#include <type_traits>

#if defined(__cpp_lib_atomic_ref)
template <class T>
using AtomicField = std::atomic_ref<T>;
#else
template <class T>
class AtomicField {
  public:
    explicit AtomicField(T& field) : field_(&field) {}
    T load(std::memory_order order = std::memory_order_seq_cst) const {
        T v;
        __atomic_load(field_, &v, int(order));
        return v;
    }
    void store(T value, std::memory_order order = std::memory_order_seq_cst) const {
        __atomic_store(field_, &value, int(order));
    }
    bool compare_exchange_strong(T& expected, T desired, std::memory_order success,
                                 std::memory_order failure) const {
        return __atomic_compare_exchange(field_, &expected, &desired, false, int(success), int(failure));
    }
    T fetch_add(T delta, std::memory_order order = std::memory_order_seq_cst) const {
        if constexpr (std::is_integral_v<T>) {
            return __atomic_fetch_add(field_, delta, int(order));
        } else {
            T old = load(std::memory_order_relaxed);
            while (!compare_exchange_strong(old, old + delta, order, std::memory_order_relaxed)) {
            }
            return old;
        }
    }

  private:
    T* field_;
};
#endif
