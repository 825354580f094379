// A value that may be absent, held on the heap: a pointer wide, where
// std::optional is as wide as the value. For a value that is rarely there, in
// a struct of which a run holds thousands (a refusal beside every file).
#ifndef COMMON_BOXED_H_
#define COMMON_BOXED_H_

#include <memory>
#include <optional>
#include <utility>

namespace fds {

template <typename T>
class boxed {
 public:
  boxed() = default;
  boxed(std::optional<T> value)  // NOLINT: converts as an optional does
      : value_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}
  boxed(const boxed& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  boxed(boxed&&) noexcept = default;
  boxed& operator=(boxed other) noexcept {
    value_ = std::move(other.value_);
    return *this;
  }
  ~boxed() = default;

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  // REQUIRES: has_value().
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_.get(); }
  operator std::optional<T>() const {  // NOLINT: converts back as it came
    return value_ ? std::optional<T>(*value_) : std::nullopt;
  }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace fds

#endif  // COMMON_BOXED_H_
