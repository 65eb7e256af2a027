// Callback functors a component may attach to its ports.
#ifndef RTM_PORTCALLBACK_H
#define RTM_PORTCALLBACK_H

#include <rtm/idl/RTCSkel.h>

namespace RTC
{
  // Called with the connector profile at a step of connecting or
  // disconnecting a port (see the PortBase setters).
  class ConnectionCallback
  {
  public:
    virtual ~ConnectionCallback() {}
    virtual void operator()(RTC::ConnectorProfile& profile) = 0;
  };

  // Kept for component code that derives from it; no port calls it.
  class DisconnectCallback
  {
  public:
    virtual ~DisconnectCallback() {}
    virtual void operator()(RTC::ConnectorProfile& profile) = 0;
  };

  // Called first in OutPort<T>::write with the value to be written.
  template <class DataType>
  class OnWrite
  {
  public:
    virtual ~OnWrite() {}
    virtual void operator()(const DataType& value) = 0;
  };

  // Maps the written value to the one sent, once per connection.
  template <class DataType>
  class OnWriteConvert
  {
  public:
    virtual ~OnWriteConvert() {}
    virtual DataType operator()(const DataType& value) = 0;
  };

  // Called at the start of InPort<T>::read.
  template <class DataType>
  class OnRead
  {
  public:
    virtual ~OnRead() {}
    virtual void operator()() = 0;
  };

  // Maps a received value to the one stored in the bound variable.
  template <class DataType>
  class OnReadConvert
  {
  public:
    virtual ~OnReadConvert() {}
    virtual DataType operator()(const DataType& value) = 0;
  };
} // namespace RTC

#endif // RTM_PORTCALLBACK_H
