// Helpers for SDO name-value lists (SDOPackage::NVList).
#ifndef RTM_NVUTIL_H
#define RTM_NVUTIL_H

#include <coil/Properties.h>
#include <rtm/idl/SDOPackageSkel.h>

#include <string>

namespace NVUtil
{

  // name copied, value inserted with <<= (a const char* becomes a string).
  template <class Value>
  SDOPackage::NameValue newNV(const char* name, Value value)
  {
    SDOPackage::NameValue nv;
    nv.name = CORBA::string_dup(name);
    nv.value <<= value;
    return nv;
  }

  SDOPackage::NameValue newNVChar(const char* name, const CORBA::Char value);
  SDOPackage::NameValue newNVBool(const char* name, const CORBA::Boolean value);
  SDOPackage::NameValue newNVOctet(const char* name, const CORBA::Octet value);
  SDOPackage::NameValue newNVAny(const char* name, const CORBA::Any& value);

  // Replaces nv by one string entry per leaf of prop (full dotted key,
  // effective value), in prop's order.
  void copyFromProperties(SDOPackage::NVList& nv, const coil::Properties& prop);
  // prop[name] = value for every string entry; other entries are skipped.
  void copyToProperties(coil::Properties& prop, const SDOPackage::NVList& nv);
  coil::Properties toProperties(const SDOPackage::NVList& nv);

  // The value of the first entry named exactly name; throws
  // std::string("Not found") when there is none.
  const CORBA::Any& find(const SDOPackage::NVList& nv, const char* name);
  // Index of the first entry named name, or -1.
  CORBA::Long find_index(const SDOPackage::NVList& nv, const char* name);

  bool isString(const SDOPackage::NVList& nv, const char* name);
  bool isStringValue(const SDOPackage::NVList& nv, const char* name, const char* value);
  // The string value of name; "" when absent or not a string.
  std::string toString(const SDOPackage::NVList& nv, const char* name);

  // Absent: appends a string entry. Present: appends "," + value unless value
  // already is one of its comma-separated parts (compared trimmed). A present
  // entry that is not a string is left alone. Returns true.
  bool appendStringValue(SDOPackage::NVList& nv, const char* name, const char* value);
  void append(SDOPackage::NVList& dest, const SDOPackage::NVList& src);

  // One "name: value" line per entry ("name: not a string value" for others).
  std::string toString(const SDOPackage::NVList& nv);
  void dump(const SDOPackage::NVList& nv); // toString(nv) to standard output

} // namespace NVUtil

#endif // RTM_NVUTIL_H
