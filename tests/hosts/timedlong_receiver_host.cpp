// A component with one TimedLong InPort "in" that prints "received: <data>"
// for every new value it reads.
#include "timedlong_host.h"

#include <rtm/InPort.h>

namespace
{
  class TimedLongReceiver : public RTC::DataFlowComponentBase
  {
  public:
    explicit TimedLongReceiver(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager), m_in("in", m_value)
    {
    }

  protected:
    RTC::ReturnCode_t onInitialize() override
    {
      addInPort("in", m_in);
      timedlong_host::announce(*this, m_in);
      return RTC::RTC_OK;
    }

    RTC::ReturnCode_t onExecute(RTC::UniqueId) override
    {
      // Drains the port instead of reading once per cycle: if three values are buffered, this
      // prints three lines in one call rather than leaving two for later cycles.
      while (m_in.isNew())
        {
          m_in.read();
          timedlong_host::printLine("received", std::to_string(m_value.data));
        }
      return RTC::RTC_OK;
    }

  private:
    // Declared before m_in so that it is initialised before the port binds to it; read() then
    // stores each value here.
    RTC::TimedLong m_value = RTC::TimedLong();
    RTC::InPort<RTC::TimedLong> m_in;
  };
} // namespace

int main(int argc, char** argv)
{
  return timedlong_host::runHost<TimedLongReceiver>(argc, argv, "TimedLongReceiver");
}
