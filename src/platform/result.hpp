#pragma once
// The result of a step that may fail with one of its fixed error texts; the caller decides
// whether to stop with the text or go on.

#include <string_view>
#include <utility>
#include <variant>

namespace varnu::platform {

template <class T>
class Result {
 public:
  static Result ok(T value) { return Result(std::in_place_index<0>, std::move(value)); }
  static Result err(std::string_view text) { return Result(std::in_place_index<1>, text); }

  bool is_ok() const { return state_.index() == 0; }
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  std::string_view error() const { return std::get<1>(state_); }

 private:
  template <std::size_t I, class V>
  Result(std::in_place_index_t<I> tag, V&& v) : state_(tag, std::forward<V>(v)) {}
  std::variant<T, std::string_view> state_;
};

}  // namespace varnu::platform
