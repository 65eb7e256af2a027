/*
 * Thin layer over RTObject_impl that forwards the manager; its init() does nothing.
 */
#include <rtm/DataFlowComponentBase.h>

namespace RTC
{
  DataFlowComponentBase::DataFlowComponentBase(Manager* manager) : RTObject_impl(manager) {}

  DataFlowComponentBase::~DataFlowComponentBase() = default;

  void DataFlowComponentBase::init() {}
} // namespace RTC
