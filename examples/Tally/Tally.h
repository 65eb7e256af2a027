// Tally: a data-flow component in the style of generated component code.
// Every execution writes the next count to its OutPort "out"; a data
// listener on its InPort "in" adds each value stored there to a running
// sum, which the service port "tally" offers as the Tally object "tally0".
// The service port "peer" requires a Tally ("peer0"): while one is
// connected, every execution asks it for its sum (peerTotal()).
#ifndef TALLY_H
#define TALLY_H

// The data types before the rtm/ headers that make ports of them.
#include <rtm/idl/BasicDataTypeSkel.h>

#include "TallySVC_impl.h"

#include <rtm/ConnectorListener.h>
#include <rtm/CorbaConsumer.h>
#include <rtm/CorbaPort.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/InPort.h>
#include <rtm/Manager.h>
#include <rtm/OutPort.h>

#include <atomic>
#include <iostream>
#include <string>

// Adds every value stored in the InPort's buffer to the sum.
class DataListener : public RTC::ConnectorDataListenerT<RTC::TimedLong>
{
public:
  explicit DataListener(std::atomic<long long>& sum) : m_sum(sum) {}
  virtual ~DataListener() {}

  virtual void operator()(const RTC::ConnectorInfo& info, const RTC::TimedLong& data)
  {
    (void)info;
    m_sum += data.data;
  }

private:
  std::atomic<long long>& m_sum;
};

// Prints the connector events of the InPort.
class ConnListener : public RTC::ConnectorListener
{
public:
  explicit ConnListener(const char* name) : m_name(name) {}
  virtual ~ConnListener() {}

  virtual void operator()(const RTC::ConnectorInfo& info)
  {
    std::cout << "Tally: " << m_name << " " << info.name << std::endl;
  }

private:
  std::string m_name;
};

class Tally : public RTC::DataFlowComponentBase
{
public:
  explicit Tally(RTC::Manager* manager);
  ~Tally();

  // What the connected peer's Tally answered last; -1 before any answer.
  long long peerTotal() const;
  // The sum of the values received.
  long long total() const;

  virtual RTC::ReturnCode_t onInitialize();
  virtual RTC::ReturnCode_t onActivated(RTC::UniqueId ec_id);
  virtual RTC::ReturnCode_t onExecute(RTC::UniqueId ec_id);

protected:
  RTC::TimedLong m_outValue;
  RTC::OutPort<RTC::TimedLong> m_outOut;
  RTC::TimedLong m_inValue;
  RTC::InPort<RTC::TimedLong> m_inIn;

  std::atomic<long long> m_sum;
  // Service declarations before the ports that offer them.
  TallySVC_impl m_tally0;
  RTC::CorbaPort m_tallyPort;
  RTC::CorbaConsumer<Example::Tally> m_peer0;
  RTC::CorbaPort m_peerPort;

private:
  long m_count;
  std::atomic<long long> m_peerTotal;
};

extern "C"
{
  DLL_EXPORT void TallyInit(RTC::Manager* manager);
};

#endif // TALLY_H
