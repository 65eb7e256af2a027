#pragma once

#include <boost/optional.hpp>
#include <string>
#include <utility>

namespace rtctl {

// The outcome of a step that can fail on bad input: a value, or a message
// saying what was wrong with the input.
template <typename T>
class Result {
 public:
  static Result success(T value)
  {
    Result result;
    result.value_ = std::move(value);
    return result;
  }

  static Result failure(std::string message)
  {
    Result result;
    result.error_ = std::move(message);
    return result;
  }

  bool ok() const { return value_.has_value(); }
  const T& value() const { return *value_; }
  T& value() { return *value_; }
  const std::string& error() const { return error_; }

 private:
  Result() = default;

  boost::optional<T> value_;
  std::string error_;
};

}  // namespace rtctl
