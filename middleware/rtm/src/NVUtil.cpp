/*
 * Builds, searches, converts and prints CORBA name/value lists. Lookup by name goes through
 * find_index, a linear scan that stops at the first match, so a later entry with the same name is
 * not reached by it. Reading text goes through stringValue, which answers nullptr for an Any of
 * another type, and each caller decides what that means: skip the entry, return an empty string or
 * print a placeholder.
 */
#include <rtm/NVUtil.h>

#include <coil/stringutil.h>

#include <iostream>
#include <sstream>

namespace NVUtil
{

  namespace
  {

    // The string held by any, or nullptr when it holds something else.
    const char* stringValue(const CORBA::Any& any)
    {
      // The extracted text still belongs to the Any, so the returned pointer is good only until
      // that Any is changed or destroyed.
      const char* text = nullptr;
      return (any >>= text) ? text : nullptr;
    }

    // The string value of the first entry called name, or nullptr.
    const char* findString(const SDOPackage::NVList& nv, const char* name)
    {
      const CORBA::Long index = find_index(nv, name);
      return index < 0 ? nullptr : stringValue(nv[index].value);
    }

    bool hasPart(const std::string& commaList, const std::string& part)
    {
      for (const std::string& existing : coil::split(commaList, ","))
        {
          if (existing == part)
            return true;
        }
      return false;
    }

  } // namespace

  SDOPackage::NameValue newNVChar(const char* name, const CORBA::Char value)
  {
    // CORBA::Char, Boolean and Octet may be the same C++ type on some platforms, so a plain
    // insertion could not tell them apart. The from_ wrapper carries the IDL type into the Any.
    return newNV(name, CORBA::Any::from_char(value));
  }

  SDOPackage::NameValue newNVBool(const char* name, const CORBA::Boolean value)
  {
    return newNV(name, CORBA::Any::from_boolean(value));
  }

  SDOPackage::NameValue newNVOctet(const char* name, const CORBA::Octet value)
  {
    return newNV(name, CORBA::Any::from_octet(value));
  }

  SDOPackage::NameValue newNVAny(const char* name, const CORBA::Any& value)
  {
    SDOPackage::NameValue nv;
    nv.name = CORBA::string_dup(name);
    nv.value = value;
    return nv;
  }

  void copyFromProperties(SDOPackage::NVList& nv, const coil::Properties& prop)
  {
    const std::vector<std::string> keys = prop.propertyNames();
    // Setting the length first makes the list mirror prop: old entries are overwritten, and
    // surplus ones are cut off.
    nv.length(static_cast<CORBA::ULong>(keys.size()));
    for (CORBA::ULong i = 0; i < nv.length(); ++i)
      {
        nv[i] = newNV(keys[i].c_str(), prop[keys[i]].c_str());
      }
  }

  // Merges into prop: keys that nv does not mention stay, entries without a string value are
  // skipped, and of two strings under one name the later wins.
  void copyToProperties(coil::Properties& prop, const SDOPackage::NVList& nv)
  {
    for (CORBA::ULong i = 0; i < nv.length(); ++i)
      {
        const char* value = stringValue(nv[i].value);
        if (value != nullptr)
          prop[static_cast<const char*>(nv[i].name)] = value;
      }
  }

  coil::Properties toProperties(const SDOPackage::NVList& nv)
  {
    coil::Properties prop;
    copyToProperties(prop, nv);
    return prop;
  }

  // The result refers into nv and must not outlive it. A missing name throws a std::string, which
  // a handler for std::exception does not catch.
  const CORBA::Any& find(const SDOPackage::NVList& nv, const char* name)
  {
    const CORBA::Long index = find_index(nv, name);
    if (index < 0)
      throw std::string("Not found");
    return nv[index].value;
  }

  CORBA::Long find_index(const SDOPackage::NVList& nv, const char* name)
  {
    // A null name is searched for as the empty name, because building a std::string from null is
    // undefined.
    const std::string wanted = name ? name : "";
    for (CORBA::ULong i = 0; i < nv.length(); ++i)
      {
        if (wanted == static_cast<const char*>(nv[i].name))
          {
            return static_cast<CORBA::Long>(i);
          }
      }
    return -1;
  }

  bool isString(const SDOPackage::NVList& nv, const char* name)
  {
    return findString(nv, name) != nullptr;
  }

  bool isStringValue(const SDOPackage::NVList& nv, const char* name, const char* value)
  {
    const char* text = findString(nv, name);
    return text != nullptr && value != nullptr && std::string(text) == value;
  }

  std::string toString(const SDOPackage::NVList& nv, const char* name)
  {
    const char* text = findString(nv, name);
    return text ? text : "";
  }

  // Treats the value as a comma-separated set. With "a,b" stored, adding " b " changes nothing,
  // since it is compared as "b", while adding "c" stores "a,b,c". A missing entry is created.
  bool appendStringValue(SDOPackage::NVList& nv, const char* name, const char* value)
  {
    const std::string addition = value ? value : "";
    const CORBA::Long index = find_index(nv, name);
    if (index < 0)
      {
        const CORBA::ULong length = nv.length();
        nv.length(length + 1);
        nv[length] = newNV(name, addition.c_str());
        return true;
      }
    const char* current = stringValue(nv[index].value);
    if (current == nullptr)
      return true;
    std::string trimmed = addition;
    coil::eraseBothEndsBlank(trimmed);
    if (hasPart(current, trimmed))
      return true;
    // The new text is built completely before the insertion, because current points into the very
    // Any that is about to be replaced.
    const std::string joined = std::string(current) + "," + addition;
    nv[index].value <<= joined.c_str();
    return true;
  }

  void append(SDOPackage::NVList& dest, const SDOPackage::NVList& src)
  {
    // The old length is where the copies begin, so it has to be read before the list grows. Names
    // present in both lists are not merged.
    const CORBA::ULong start = dest.length();
    dest.length(start + src.length());
    for (CORBA::ULong i = 0; i < src.length(); ++i)
      dest[start + i] = src[i];
  }

  std::string toString(const SDOPackage::NVList& nv)
  {
    std::ostringstream out;
    for (CORBA::ULong i = 0; i < nv.length(); ++i)
      {
        const char* text = stringValue(nv[i].value);
        out << static_cast<const char*>(nv[i].name) << ": " << (text ? text : "not a string value")
            << std::endl;
      }
    return out.str();
  }

  void dump(const SDOPackage::NVList& nv)
  {
    std::cout << toString(nv);
  }

} // namespace NVUtil
