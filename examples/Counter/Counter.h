// Counter: a data-flow component with one OutPort and one InPort of
// RTC::TimedLong. Every execution writes the next multiple of the
// configuration parameter "step" to "out" and takes whatever arrived on
// "in"; the last value taken is kept for lastReceived().
#ifndef COUNTER_H
#define COUNTER_H

// The data types come before the headers that instantiate ports of them:
// the port templates find a type's operator<<= only where it was declared
// before them.
#include <rtm/idl/BasicDataTypeSkel.h>

#include <rtm/DataFlowComponentBase.h>
#include <rtm/InPort.h>
#include <rtm/Manager.h>
#include <rtm/OutPort.h>

#include <atomic>

class Counter : public RTC::DataFlowComponentBase
{
public:
  explicit Counter(RTC::Manager* manager);

  // The last value read from "in"; 0 before the first one.
  long lastReceived() const;

protected:
  RTC::ReturnCode_t onInitialize() override;
  RTC::ReturnCode_t onActivated(RTC::UniqueId ec_id) override;
  RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id) override;

private:
  RTC::TimedLong m_outValue;
  RTC::OutPort<RTC::TimedLong> m_out;
  RTC::TimedLong m_inValue;
  RTC::InPort<RTC::TimedLong> m_in;
  long m_step;
  long m_count;
  std::atomic<long> m_lastReceived;
};

extern "C"
{
  // Registers the component type "Counter" with the manager.
  void CounterInit(RTC::Manager* manager);
}

#endif // COUNTER_H
