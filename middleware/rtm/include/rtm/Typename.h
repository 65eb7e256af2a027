// The type name a data port announces: the repository id of the type's
// TypeCode, for example "IDL:RTC/TimedLong:1.0".
#ifndef RTM_TYPENAME_H
#define RTM_TYPENAME_H

#include <omniORB4/CORBA.h>

#include <string>

#ifndef RTM_AS_RELEASED_HEADERS
// An Any whose class lives at global scope. omniidl declares the Any
// operators of IDL types at global scope; an argument of this type lets
// argument-dependent lookup find them where a port template is
// instantiated, so the header of a data type may be included before or
// after the port headers.
class RTC_ScopedAny : public CORBA::Any
{
};
#else
// As in OpenRTM-aist 1.1.2: a plain Any, so the port templates find a data
// type's operator<<= only when its header was included before this one.
typedef CORBA::Any RTC_ScopedAny;
#endif

namespace CORBA_Util
{
  // DataType needs the generated Any insertion operator.
  template <class DataType>
  std::string toRepositoryId()
  {
    RTC_ScopedAny any;
    any <<= DataType();
    CORBA::TypeCode_var type = any.type();
    return type->id();
  }

  // An Any holding a copy of value.
  template <class DataType>
  CORBA::Any toAny(const DataType& value)
  {
    RTC_ScopedAny any;
    any <<= value;
    return any;
  }
} // namespace CORBA_Util

#endif // RTM_TYPENAME_H
