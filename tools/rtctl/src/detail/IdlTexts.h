// The IDL files of the data types, built into the tool.
#ifndef RTCTL_DETAIL_IDL_TEXTS_H
#define RTCTL_DETAIL_IDL_TEXTS_H

#include <cstddef>

namespace rtctl
{
  namespace detail
  {

    struct IdlText
    {
      const char* file;
      const char* text;
    };

    // Each file comes after the files it includes.
    extern const IdlText idlTexts[];
    extern const std::size_t idlTextCount;

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_IDL_TEXTS_H
