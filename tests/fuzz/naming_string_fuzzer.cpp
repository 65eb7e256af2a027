// The string form of naming-service names, both ways. Any text either is
// refused with InvalidName or gives a name whose string form reads back as
// the same name; any name (ids and kinds of arbitrary bytes) survives its
// string form unchanged.
#include "FuzzInput.h"

#include <rtm/CorbaNaming.h>

#include <string>

namespace
{
  bool sameName(const CosNaming::Name& a, const CosNaming::Name& b)
  {
    if (a.length() != b.length())
      return false;
    for (CORBA::ULong i = 0; i < a.length(); ++i)
      if (std::string(a[i].id) != std::string(b[i].id) ||
          std::string(a[i].kind) != std::string(b[i].kind))
        return false;
    return true;
  }

  CosNaming::Name nameFrom(fuzz::FuzzInput& input)
  {
    CosNaming::Name name;
    name.length(1 + input.take<std::uint8_t>() % 6);
    for (CORBA::ULong i = 0; i < name.length(); ++i)
      {
        name[i].id = input.takeString(24).c_str();
        name[i].kind = input.takeString(24).c_str();
      }
    return name;
  }

  // The name's string form must parse back to the name itself.
  void checkStringFormOf(RTC::CorbaNaming& naming, const CosNaming::Name& name)
  {
    CORBA::String_var text = naming.toString(name);
    FUZZ_CHECK(sameName(naming.toName(text.in()), name));
  }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  // Conversions need no naming service and no ORB.
  RTC::CorbaNaming naming(CORBA::ORB::_nil());

  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') == std::string::npos)
    {
      try
        {
          checkStringFormOf(naming, naming.toName(text.c_str()));
        }
      catch (const RTC::CorbaNaming::InvalidName&)
        {
        }
    }

  fuzz::FuzzInput input(data, size);
  checkStringFormOf(naming, nameFrom(input));
  return 0;
}
