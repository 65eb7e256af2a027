/*
 * Implements the Counter component and the entry point that makes it known to a manager.
 * CounterInit registers the profile with the create and delete functions; initialisation ties the
 * ports and the step parameter to members, activation restarts the count, and each execution
 * writes before it drains the input. The last received value is atomic, so another thread can poll
 * it while executions run.
 */
#include "Counter.h"

#include <coil/Time.h>

namespace
{
  const char* counter_spec[] = {"implementation_id",
                                "Counter",
                                "type_name",
                                "Counter",
                                "description",
                                "Writes a counter to out, reads in",
                                "version",
                                "1.0.0",
                                "vendor",
                                "example",
                                "category",
                                "Example",
                                "activity_type",
                                "PERIODIC",
                                "kind",
                                "DataFlowComponent",
                                "max_instance",
                                "1",
                                "language",
                                "C++",
                                "lang_type",
                                "compile",
                                "conf.default.step",
                                "1",
                                ""};

  RTC::Time now()
  {
    const coil::TimeValue time = coil::gettimeofday();
    RTC::Time stamp;
    stamp.sec = static_cast<CORBA::ULong>(time.sec());
    // Microseconds become nanoseconds: 250000 gives 250000000. A normalised TimeValue keeps the
    // result below one second.
    stamp.nsec = static_cast<CORBA::ULong>(time.usec() * 1000);
    return stamp;
  }
} // namespace

Counter::Counter(RTC::Manager* manager)
  : RTC::DataFlowComponentBase(manager), m_outValue(), m_out("out", m_outValue), m_inValue(),
    m_in("in", m_inValue), m_step(1), m_count(0), m_lastReceived(0)
{
}

long Counter::lastReceived() const
{
  return m_lastReceived.load();
}

RTC::ReturnCode_t Counter::onInitialize()
{
  addOutPort("out", m_out);
  addInPort("in", m_in);
  bindParameter("step", m_step, "1");
  return RTC::RTC_OK;
}

RTC::ReturnCode_t Counter::onActivated(RTC::UniqueId)
{
  // The first execution after every activation writes 1 * step again. The last received value is
  // not reset here.
  m_count = 0;
  return RTC::RTC_OK;
}

RTC::ReturnCode_t Counter::onExecute(RTC::UniqueId)
{
  ++m_count;
  m_outValue.tm = now();
  m_outValue.data = static_cast<CORBA::Long>(m_count * m_step);
  m_out.write();

  // Drains everything waiting, so the newest value wins; with nothing new, the earlier one stays.
  while (m_in.isNew())
    {
      m_in.read();
      m_lastReceived.store(m_inValue.data);
    }
  return RTC::RTC_OK;
}

extern "C"
{
  void CounterInit(RTC::Manager* manager)
  {
    coil::Properties profile(counter_spec);
    manager->registerFactory(profile, RTC::Create<Counter>, RTC::Delete<Counter>);
  }
}
