// Types, client stubs and servant skeletons generated from BasicDataType.idl; omniidl
// emits both sides into the one header "BasicDataType.hh".
#ifndef RTM_IDL_BASICDATATYPESKEL_H
#define RTM_IDL_BASICDATATYPESKEL_H

#include "BasicDataType.hh"

#endif // RTM_IDL_BASICDATATYPESKEL_H
