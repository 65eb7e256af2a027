// A component with one TimedLong OutPort "out" that writes a counter on
// every execution. It prints "write: ok" when writes start to succeed and
// "write: failed <status>" when they start to fail.
#include "timedlong_host.h"

#include <rtm/OutPort.h>

namespace
{
  class TimedLongSender : public RTC::DataFlowComponentBase
  {
  public:
    explicit TimedLongSender(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager), m_out("out", m_value)
    {
    }

  protected:
    RTC::ReturnCode_t onInitialize() override
    {
      addOutPort("out", m_out);
      timedlong_host::announce(*this, m_out);
      return RTC::RTC_OK;
    }

    RTC::ReturnCode_t onExecute(RTC::UniqueId) override
    {
      m_value.data = ++m_counter;
      setTimestamp(m_value);
      bool ok = m_out.write();
      if (ok != m_lastOk)
        {
          m_lastOk = ok;
          RTC::DataPortStatusList statuses = m_out.getStatusList();
          timedlong_host::printLine(
            "write", ok ? "ok"
                        : std::string("failed ") +
                            (statuses.empty() ? "NO_CONNECTION"
                                              : RTC::DataPortStatus::toString(statuses[0])));
        }
      return RTC::RTC_OK;
    }

  private:
    RTC::TimedLong m_value = RTC::TimedLong();
    RTC::OutPort<RTC::TimedLong> m_out;
    CORBA::Long m_counter = 0;
    bool m_lastOk = false; // touched only by the execution context's thread
  };
} // namespace

int main(int argc, char** argv)
{
  return timedlong_host::runHost<TimedLongSender>(argc, argv, "TimedLongSender");
}
