// The base class of data-flow components.
#ifndef RTM_DATAFLOWCOMPONENTBASE_H
#define RTM_DATAFLOWCOMPONENTBASE_H

#include <rtm/Manager.h>
#include <rtm/PeriodicExecutionContext.h>
#include <rtm/RTObject.h>

namespace RTC
{
  class DataFlowComponentBase : public RTObject_impl
  {
  public:
    explicit DataFlowComponentBase(Manager* manager);
    ~DataFlowComponentBase() override;

    // Does nothing.
    void init();
  };
} // namespace RTC

#endif // RTM_DATAFLOWCOMPONENTBASE_H
