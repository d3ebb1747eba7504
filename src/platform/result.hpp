#pragma once
// The result of a step that may fail: a value, or an error that the caller looks at. Most steps
// fail with one of their fixed error texts, and the caller decides whether to stop with the text
// or go on; file operations fail with the operating system's error instead.

#include <optional>
#include <string_view>
#include <utility>
#include <variant>

namespace varnu::platform {

template <class T, class E = std::string_view>
class Result {
 public:
  static Result ok(T value) { return Result(std::in_place_index<0>, std::move(value)); }
  static Result err(E error) { return Result(std::in_place_index<1>, std::move(error)); }

  bool is_ok() const { return state_.index() == 0; }
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const E& error() const { return std::get<1>(state_); }

 private:
  template <std::size_t I, class V>
  Result(std::in_place_index_t<I> tag, V&& v) : state_(tag, std::forward<V>(v)) {}
  std::variant<T, E> state_;
};

// A step that gives nothing back when it succeeds.
template <class E>
class Result<void, E> {
 public:
  static Result ok() { return Result(); }
  static Result err(E error) { return Result(std::move(error)); }

  bool is_ok() const { return !error_.has_value(); }
  const E& error() const { return *error_; }

 private:
  Result() = default;
  explicit Result(E error) : error_(std::move(error)) {}
  std::optional<E> error_;
};

}  // namespace varnu::platform
