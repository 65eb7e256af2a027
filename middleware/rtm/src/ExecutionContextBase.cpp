/*
 * Defines the destructor shared by the execution context types, with nothing to release.
 */
#include <rtm/ExecutionContextBase.h>

namespace RTC
{
  ExecutionContextBase::~ExecutionContextBase() = default;
}
