// The one result type of the product's fallible calls on outside input
// (command lines, parameters, files): a value, or a message that says what
// was wrong with the input. Failures of remote calls stay exceptions.
#ifndef TOOLS_RESULT_H
#define TOOLS_RESULT_H

#include <boost/optional.hpp>
#include <string>
#include <utility>

namespace tools
{

  template <typename T>
  class Result
  {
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

} // namespace tools

#endif // TOOLS_RESULT_H
