// The one result type of the product's fallible calls on outside input
// (command lines, parameters, files, a sender's images): a value, or the
// kind of failure and a message that says what was wrong with the input.
// Failures of remote calls stay exceptions.
//
// A result must be looked at: it is [[nodiscard]], and value() of a failure
// (or errorKind() of a success) throws std::logic_error carrying the error
// text instead of handing out a value that is not there.
#ifndef TOOLS_RESULT_H
#define TOOLS_RESULT_H

#include <boost/optional.hpp>

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace tools
{

  // The failure kind of calls that check outside input and tell the user
  // what was wrong: there is one, the message says the rest.
  enum class InputError
  {
    Invalid
  };

  template <typename T, typename Kind = InputError>
  class [[nodiscard]] Result
  {
  public:
    static Result success(T value)
    {
      Result result;
      result.m_value = std::move(value);
      return result;
    }

    static Result failure(Kind kind, std::string message)
    {
      Result result;
      result.m_kind = kind;
      result.m_error = std::move(message);
      return result;
    }

    // A failure of the only kind there is.
    template <typename OnlyKind = Kind,
              typename = typename std::enable_if<std::is_same<OnlyKind, InputError>::value>::type>
    static Result failure(std::string message)
    {
      return failure(InputError::Invalid, std::move(message));
    }

    bool ok() const { return m_value.has_value(); }

    const T& value() const
    {
      requireSuccess();
      return *m_value;
    }

    T& value()
    {
      requireSuccess();
      return *m_value;
    }

    Kind errorKind() const
    {
      if (ok())
        throw std::logic_error("errorKind() of a successful result");
      return m_kind;
    }

    // Empty for a success.
    const std::string& error() const { return m_error; }

  private:
    Result() : m_kind() {}

    void requireSuccess() const
    {
      if (!ok())
        throw std::logic_error("value() of a failed result: " + m_error);
    }

    boost::optional<T> m_value;
    Kind m_kind;
    std::string m_error;
  };

} // namespace tools

#endif // TOOLS_RESULT_H
