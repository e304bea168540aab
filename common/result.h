#pragma once
// The outcome services return instead of throwing: a value, or an error text (with an optional
// machine-readable code). Result<void> carries only success or the error.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace penlore::common {

struct Error {
  std::string message;
  std::string code;  // empty when the failure has no code of its own
  std::string key;   // the message catalogue's text for it ("settings.profile.errors.weakPassword"), if any
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  static Result failure(std::string message, std::string code = {}) {
    return Result(Error{std::move(message), std::move(code)});
  }

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  const T& value() const& {
    assert(ok());
    return std::get<T>(state_);
  }
  T& value() & {
    assert(ok());
    return std::get<T>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<T>(std::move(state_));
  }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  const Error& error() const {
    assert(!ok());
    return std::get<Error>(state_);
  }
  const std::string& errorMessage() const { return error().message; }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}

  static Result success() { return Result(); }
  static Result failure(std::string message, std::string code = {}) {
    return Result(Error{std::move(message), std::move(code)});
  }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const {
    assert(!ok_);
    return error_;
  }
  const std::string& errorMessage() const { return error().message; }

 private:
  Error error_;
  bool ok_ = true;
};

using Status = Result<void>;

}  // namespace penlore::common
