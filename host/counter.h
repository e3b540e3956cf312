// iinc: post-increment of a counter, as the report framework spells it.
#ifndef HOST_COUNTER_H_
#define HOST_COUNTER_H_

namespace host {

// Returns the counter's old value, then adds `step`.
template <typename T>
constexpr T iinc(T& counter, T step) {
  T old = counter;
  counter += step;
  return old;
}

}  // namespace host

#endif  // HOST_COUNTER_H_
