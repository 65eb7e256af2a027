// Property keys and values that the data port wire protocol fixes.
#ifndef RTM_DETAIL_DATAPORTKEYS_H
#define RTM_DETAIL_DATAPORTKEYS_H

namespace RTC
{
  namespace detail
  {
    namespace key
    {
      // Port profile properties.
      constexpr const char* portType = "port.port_type";
      constexpr const char* dataType = "dataport.data_type";
      constexpr const char* subscriptionType = "dataport.subscription_type";
      constexpr const char* dataValue = "dataport.data_value";
      constexpr const char* dataflowType = "dataport.dataflow_type";
      constexpr const char* interfaceType = "dataport.interface_type";

      // Connector profile properties.
      constexpr const char* endian = "dataport.serializer.cdr.endian";
      // A sender looks here first and uses the value only when it is a string. Otherwise it falls
      // back to the object reference under inportRef, so a profile carrying either one can
      // connect.
      constexpr const char* inportIor = "dataport.corba_cdr.inport_ior";
      constexpr const char* inportRef = "dataport.corba_cdr.inport_ref";
      constexpr const char* outportIor = "dataport.corba_cdr.outport_ior";
      constexpr const char* outportRef = "dataport.corba_cdr.outport_ref";

      // Keys of the merged connector properties (the "dataport." prefix
      // removed) and of the port configuration.
      constexpr const char* mergedDataflowType = "dataflow_type";
      // Must stay equal to its profile key less the prefix: "dataport.dataflow_type" becomes
      // "dataflow_type". If the two drift apart, a lookup in the merged properties misses what the
      // profile set.
      constexpr const char* mergedInterfaceType = "interface_type";
      constexpr const char* mergedSubscriptionType = "subscription_type";
      constexpr const char* mergedEndian = "serializer.cdr.endian";
      constexpr const char* serializerNode = "serializer";
      constexpr const char* bufferNode = "buffer";
      // A full path from the root of the properties; relative to bufferNode the same setting is
      // just "length".
      constexpr const char* bufferLength = "buffer.length";
      constexpr const char* pushPolicy = "publisher.push_policy";
      constexpr const char* skipCount = "publisher.skip_count";
      constexpr const char* pushRate = "publisher.push_rate";
      // A separate path from "publisher.push_rate", so a value set under one is not found under
      // the other.
      constexpr const char* pushRateShort = "push_rate";
      constexpr const char* pullTimeout = "pull_timeout";
      constexpr const char* connectionLimit = "connection_limit";
      constexpr const char* providerTypes = "provider_types";
      constexpr const char* consumerTypes = "consumer_types";
    } // namespace key

    namespace value
    {
      constexpr const char* dataInPort = "DataInPort";
      constexpr const char* dataOutPort = "DataOutPort";
      constexpr const char* corbaPort = "CorbaPort";
      constexpr const char* anySubscription = "Any";
      // Comma list of flush, newData and periodic below; keep it in step with them.
      constexpr const char* outPortSubscriptions = "flush,new,periodic";
      constexpr const char* push = "push";
      constexpr const char* pull = "pull";
      // Also the level under which the profile keys hold the references, as in
      // "dataport.corba_cdr.inport_ior".
      constexpr const char* corbaCdr = "corba_cdr";
      // Comma list with little first, which matches the byte order InPortCdrProvider assumes until
      // setLittleEndian changes it.
      constexpr const char* defaultEndian = "little,big";
      constexpr const char* flush = "flush";
      // The constant cannot be called new, a C++ keyword; the text on the wire is still "new".
      constexpr const char* newData = "new";
      constexpr const char* periodic = "periodic";
    } // namespace value
  }   // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_DATAPORTKEYS_H
