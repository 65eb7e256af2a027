// Reading typed values off the front of a fuzzer's input, and failing a
// property check loudly (the fuzzer records the input that made it abort).
#ifndef TESTS_FUZZ_FUZZINPUT_H
#define TESTS_FUZZ_FUZZINPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace fuzz
{
  // Hands out the input's bytes front to back; once they run out every
  // value reads as zero and every byte run as empty.
  class FuzzInput
  {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    template <class T>
    T take()
    {
      static_assert(std::is_integral<T>::value, "integral values only");
      typename std::make_unsigned<T>::type bits = 0;
      for (std::size_t i = 0; i < sizeof(T) && m_size > 0; ++i)
        bits = static_cast<decltype(bits)>(bits | (static_cast<decltype(bits)>(next()) << (8 * i)));
      return static_cast<T>(bits);
    }

    bool takeBool() { return (take<std::uint8_t>() & 1) != 0; }

    // A string of up to maxLength bytes, without NUL characters: a length
    // byte, then the characters.
    std::string takeString(std::size_t maxLength)
    {
      std::string text;
      const std::size_t length = take<std::uint8_t>() % (maxLength + 1);
      for (std::size_t i = 0; i < length && m_size > 0; ++i)
        {
          const char c = static_cast<char>(next());
          if (c != '\0')
            text += c;
        }
      return text;
    }

    std::vector<std::uint8_t> takeBytes(std::size_t count)
    {
      const std::size_t n = count < m_size ? count : m_size;
      std::vector<std::uint8_t> bytes(m_data, m_data + n);
      m_data += n;
      m_size -= n;
      return bytes;
    }

    std::vector<std::uint8_t> takeRest() { return takeBytes(m_size); }

    std::size_t remaining() const { return m_size; }

  private:
    std::uint8_t next()
    {
      const std::uint8_t byte = *m_data;
      ++m_data;
      --m_size;
      return byte;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
  };

  // A broken property: names it on stderr and aborts.
  [[noreturn]] inline void fail(const char* what, const char* file, int line)
  {
    std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, what);
    std::abort();
  }
} // namespace fuzz

#define FUZZ_CHECK(condition)                                                                      \
  do                                                                                               \
    {                                                                                              \
      if (!(condition))                                                                            \
        ::fuzz::fail(#condition, __FILE__, __LINE__);                                              \
    }                                                                                              \
  while (false)

#endif // TESTS_FUZZ_FUZZINPUT_H
