#include <coil/UUID.h>

#include <random>

namespace coil
{
  UUID::UUID(const std::array<unsigned char, 16>& bytes) : m_bytes(bytes) {}

  std::string UUID::to_string() const
  {
    static const char hexDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i)
      {
        if (i == 4 || i == 6 || i == 8 || i == 10)
          text += '-';
        text += hexDigits[m_bytes[i] >> 4];
        text += hexDigits[m_bytes[i] & 0x0f];
      }
    return text;
  }

  void UUID_Generator::init() {}

  UUID* UUID_Generator::generateUUID(int /*version*/, int /*variant*/)
  {
    // A device per call: std::random_device is not safe to share between
    // threads, and ids are made rarely.
    std::random_device device;
    std::array<unsigned char, 16> bytes;
    for (std::size_t i = 0; i < bytes.size(); i += 4)
      {
        const unsigned int word = device();
        for (std::size_t j = 0; j < 4; ++j)
          bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
      }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80); // RFC 4122
    return new UUID(bytes);
  }
} // namespace coil
