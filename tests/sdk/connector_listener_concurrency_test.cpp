// Listeners added and removed while data flows: the sender thread of a
// "new" connection and the receiving ORB thread tell the listeners while
// the test thread changes them.
#include "middleware/port_test_fixture.h"

#include <rtm/ConnectorListener.h>

#include <atomic>
#include <thread>

using namespace port_test;

namespace
{
  class Counting : public RTC::ConnectorDataListener
  {
  public:
    explicit Counting(std::atomic<long>& calls) : m_calls(calls) {}
    void operator()(const RTC::ConnectorInfo& /*info*/, const cdrMemoryStream& /*data*/) override
    {
      ++m_calls;
    }

  private:
    std::atomic<long>& m_calls;
  };

  class ConcurrentListeners : public TimedLongPorts
  {
  protected:
    // The fixture's, not the test body's: the listeners count into them
    // until the ports end, after the body.
    std::atomic<long> kept{0};
    std::atomic<long> transient{0};
  };

  TEST_F(ConcurrentListeners, ListenersChangeSafelyWhileEveryStepTellsThem)
  {
    in->addConnectorDataListener(RTC::ON_BUFFER_WRITE, new Counting(kept));
    connectDefault("new");

    std::atomic<bool> stop(false);
    std::thread writer([&] {
      RTC::TimedLong value = timedLong(1, 2, 3);
      while (!stop.load())
        out->write(value);
    });
    const RTC::ConnectorDataListenerType types[] = {RTC::ON_BUFFER_WRITE, RTC::ON_BUFFER_READ,
                                                    RTC::ON_SEND, RTC::ON_RECEIVED};
    for (int round = 0; round < 200; ++round)
      for (RTC::ConnectorDataListenerType type : types)
        {
          RTC::ConnectorDataListener* onIn = new Counting(transient);
          RTC::ConnectorDataListener* onOut = new Counting(transient);
          in->addConnectorDataListener(type, onIn);
          out->addConnectorDataListener(type, onOut);
          in->removeConnectorDataListener(type, onIn);
          out->removeConnectorDataListener(type, onOut);
        }
    EXPECT_TRUE(eventually([&] { return kept.load() > 0; }));
    stop = true;
    writer.join();
  }
} // namespace
