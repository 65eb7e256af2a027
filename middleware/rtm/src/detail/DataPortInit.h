// Steps shared by InPortBase and OutPortBase: reading the port
// configuration, advertising it, and checking a connection's flow,
// interface type and byte order.
#ifndef RTM_DETAIL_DATAPORTINIT_H
#define RTM_DETAIL_DATAPORTINIT_H

#include <coil/Properties.h>
#include <rtm/SystemLogger.h>
#include <rtm/idl/RTCSkel.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace RTC
{
  namespace detail
  {
    // The longest buffer a connection may ask for ("buffer.length"); every
    // slot may hold a whole image.
    constexpr std::size_t maxBufferLength = 4096;

    // How long the InPort of a pull connection waits for the sender's
    // answer to one get, unless "pull_timeout" says otherwise: a stopped
    // sender then costs the reading component this long per read, and the
    // component can still be deactivated.
    constexpr std::chrono::milliseconds defaultPullTimeout{2000};
    // The longest "pull_timeout" a connection may ask for.
    constexpr std::chrono::seconds maxPullTimeout{3600};

    struct DataPortInit
    {
      std::vector<std::string> pushTypes; // interface types offered for push
      std::vector<std::string> pullTypes; // and for pull
      int connectionLimit = -1;
    };

    // The interface types offered for each data flow: the registered ones
    // narrowed by the comma lists under pushTypesKey and pullTypesKey (an
    // InPort pushes through its providers, "provider_types", and pulls
    // through its consumers, "consumer_types"; an OutPort the other way
    // round); and "connection_limit" (-1 when missing or invalid).
    DataPortInit readPortConfiguration(const coil::Properties& prop,
                                       const std::vector<std::string>& registered,
                                       const char* pushTypesKey, const char* pullTypesKey);

    // Appends one string entry per leaf of prop (keys relative to prop),
    // then "dataport.dataflow_type" (the flows offered: "push,pull") and
    // "dataport.interface_type" (the types offered for either flow).
    void appendConfigurationEntries(SDOPackage::NVList& properties, const coil::Properties& prop,
                                    const DataPortInit& offered);

    enum class DataFlow
    {
      push,
      pull
    };

    // The checks of a connection's merged properties. Each logs why it
    // refuses, naming the port.
    // BAD_PARAMETER unless "dataflow_type" is "push" or "pull" (trimmed,
    // any case); flow is set on success.
    ReturnCode_t checkDataFlow(const coil::Properties& merged, const char* portName, Logger& rtclog,
                               DataFlow& flow);
    // The time-out of a pull connection's gets: "pull_timeout" in seconds
    // (a decimal number above 0, at most maxPullTimeout), or
    // defaultPullTimeout when the key is missing or empty. Nothing, logged,
    // for any other value.
    std::optional<std::chrono::milliseconds> pullTimeout(const coil::Properties& merged,
                                                         const char* portName, Logger& rtclog);
    // BAD_PARAMETER unless "interface_type" is exactly "corba_cdr" and
    // among the types offered for the connection's flow.
    ReturnCode_t checkCorbaCdr(const coil::Properties& merged,
                               const std::vector<std::string>& offered, const char* portName,
                               Logger& rtclog);
    // BAD_PARAMETER when "buffer.length" is a number above maxBufferLength;
    // other values are left to the buffer, which ignores what it cannot use.
    ReturnCode_t checkBufferLength(const coil::Properties& merged, const char* portName,
                                   Logger& rtclog);
    // UNSUPPORTED unless the negotiated byte order is little or big.
    ReturnCode_t checkByteOrder(const coil::Properties& merged, const char* portName,
                                Logger& rtclog);

    // Appends "dataport.serializer.cdr.endian" = "little,big" when the
    // profile has no such entry.
    void addDefaultEndian(ConnectorProfile& profile);
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_DATAPORTINIT_H
