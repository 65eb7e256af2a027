#ifndef COIL_UUID_H
#define COIL_UUID_H

#include <array>
#include <string>

namespace coil
{
  // A random (version 4, RFC 4122 variant) UUID.
  class UUID
  {
  public:
    explicit UUID(const std::array<unsigned char, 16>& bytes);
    // Lower-case "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", y in 8, 9, a, b.
    std::string to_string() const;

  private:
    std::array<unsigned char, 16> m_bytes;
  };

  class UUID_Generator
  {
  public:
    // Nothing to prepare; kept so callers can initialise as usual.
    void init();
    // A new random UUID; the caller owns it. Both arguments are accepted
    // for source compatibility and ignored: the result is always version 4.
    // Safe to call from several threads.
    UUID* generateUUID(int version, int variant);
  };
} // namespace coil

#endif // COIL_UUID_H
